#include "wallet_app/builders/builder_common.h"

#include <chrono>

namespace brevane::app {

std::uint32_t transaction_time_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

nlohmann::ordered_json flat_unsigned_fields(const nlohmann::ordered_json& unsigned_value) {
  auto flat = nlohmann::ordered_json::object();
  for (const auto& [key, value] : unsigned_value.items()) {
    flat[key == "time" ? std::string("timestamp") : key] = value;
  }
  return flat;
}

nlohmann::ordered_json flat_signed_json(const nlohmann::ordered_json& unsigned_value,
                                        std::string_view hash, std::string_view signature) {
  auto flat = flat_unsigned_fields(unsigned_value);
  flat["hash"] = hash;
  flat["signature"] = signature;
  return flat;
}

}  // namespace brevane::app
