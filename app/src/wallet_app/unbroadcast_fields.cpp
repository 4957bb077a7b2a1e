#include "wallet_app/unbroadcast_fields.h"

#include "common/utf8.h"

namespace brevane::app {

namespace {

const nlohmann::ordered_json* member(const nlohmann::ordered_json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::string missing_or_invalid(std::string_view key) {
  return "Missing or invalid " + std::string(key) + ".";
}

}  // namespace

std::expected<std::uint64_t, std::string> json_u64_field(const nlohmann::ordered_json& value,
                                                         std::string_view key) {
  const auto* v = member(value, key);
  if (v != nullptr) {
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
      return static_cast<std::uint64_t>(v->get<std::int64_t>());
    }
  }
  return std::unexpected(missing_or_invalid(key));
}

std::expected<std::uint8_t, std::string> json_u8_field(const nlohmann::ordered_json& value,
                                                       std::string_view key) {
  auto n = json_u64_field(value, key);
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint8_t>(*n);
}

std::expected<std::string, std::string> json_required_string_field(
    const nlohmann::ordered_json& value, std::string_view key) {
  const auto* v = member(value, key);
  if (v == nullptr || !v->is_string()) return std::unexpected(missing_or_invalid(key));
  return v->get<std::string>();
}

std::string json_trimmed_string_field(const nlohmann::ordered_json& value, std::string_view key) {
  const auto* v = member(value, key);
  if (v == nullptr || !v->is_string()) return {};
  return core::trim_unicode_copy(v->get_ref<const std::string&>());
}

}  // namespace brevane::app
