/*
 * Holds the steps the builders share: a replaceable clock, a fee floor test and the reshaping of
 * an unsigned record into flat signed JSON. The clock is one atomic function pointer for the whole
 * process, so a replacement affects later readings in other threads too. The JSON functions
 * neither hash nor sign; the caller must pass a hash and signature made from the same record.
 */
#include "wallet_app/builders/builder_common.h"

#include <atomic>
#include <chrono>

namespace brevane::app {

namespace {

std::uint64_t system_unix_seconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Never null: it starts at the system clock and set_builder_clock swaps a null argument for it.
// builder_unix_seconds relies on this when it calls the loaded pointer untested.
std::atomic<UnixClock> builder_clock{&system_unix_seconds};

}  // namespace

UnixClock set_builder_clock(UnixClock clock) {
  return builder_clock.exchange(clock ? clock : &system_unix_seconds);
}

std::uint64_t builder_unix_seconds() {
  return builder_clock.load()();
}

std::uint32_t transaction_time_now() {
  // The cast keeps the value modulo 2^32, so a reading of 4294967296 would be stamped as 0.
  return static_cast<std::uint32_t>(builder_unix_seconds());
}

nlohmann::ordered_json flat_unsigned_fields(const nlohmann::ordered_json& unsigned_value) {
  auto flat = nlohmann::ordered_json::object();
  for (const auto& [key, value] : unsigned_value.items()) {
    // A new key is appended to the ordered object, so "timestamp" takes the place "time" had.
    // Nested objects are copied with their names unchanged.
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

nlohmann::ordered_json flat_signed_storage_json(nlohmann::ordered_json unsigned_value,
                                                std::string_view wrapper, std::string_view hash,
                                                std::string signature,
                                                std::optional<nlohmann::ordered_json> value) {
  auto flat = flat_unsigned_fields(unsigned_value);
  if (value) flat["value"] = std::move(*value);
  flat["hash"] = hash;
  // The record may be moved only now, after its members were copied into the flat object; moving
  // it earlier would leave nothing to flatten. This nested copy keeps the name "time".
  flat[std::string(wrapper)] = std::move(unsigned_value);
  flat["signature"] = std::move(signature);
  return flat;
}

std::optional<std::string> fee_at_least(std::uint64_t fee, std::uint64_t minimum,
                                        std::string_view what) {
  // A returned text means refusal. With a minimum of 10000, a fee of 10000 gives nothing and 9999
  // gives the message.
  if (fee >= minimum) return std::nullopt;
  return std::string(what) + " is below the minimum required fee of " + std::to_string(minimum) +
         ".";
}

}  // namespace brevane::app
