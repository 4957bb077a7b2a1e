/*
 * Reads single members out of parsed JSON in which a member may be absent or of the wrong type.
 * Two helpers do the looking: json_member turns a missing key or a non-object into a null pointer,
 * and json_non_negative_integer accepts that null, so the two nest without a check between them.
 * Most getters built on them report a miss as an error naming the key, while the trimmed string
 * and the kind code fall back to a default.
 */
#include "wallet_app/unbroadcast_fields.h"

#include <cstdint>

#include "common/decimal.h"
#include "common/utf8.h"

namespace brevane::app {

using Json = nlohmann::ordered_json;

// The pointer aims into `value`, so it is good only while that JSON lives and is not changed.
const Json* json_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> json_non_negative_integer(const Json* v) {
  if (v == nullptr) return std::nullopt;
  // The unsigned test comes first because is_number_integer is also true of unsigned values: 2^63
  // read as int64_t would turn negative and be refused. A float such as 5.0 passes neither test.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(v->get<std::int64_t>());
  }
  return std::nullopt;
}

std::string missing_or_invalid(std::string_view key) {
  return "Missing or invalid " + std::string(key) + ".";
}

std::expected<std::uint64_t, std::string> json_u64_field(const Json& value, std::string_view key) {
  if (auto n = json_non_negative_integer(json_member(value, key))) return *n;
  return std::unexpected(missing_or_invalid(key));
}

std::expected<std::uint8_t, std::string> json_u8_field(const nlohmann::ordered_json& value,
                                                       std::string_view key) {
  auto n = json_u64_field(value, key);
  if (!n) return std::unexpected(std::move(n.error()));
  // The cast drops the high bits instead of failing, so 258 gives 2.
  return static_cast<std::uint8_t>(*n);
}

std::expected<std::string, std::string> json_required_string_field(
    const nlohmann::ordered_json& value, std::string_view key) {
  const auto* v = json_member(value, key);
  if (v == nullptr || !v->is_string()) return std::unexpected(missing_or_invalid(key));
  return v->get<std::string>();
}

std::string json_trimmed_string_field(const nlohmann::ordered_json& value, std::string_view key) {
  const auto* v = json_member(value, key);
  if (v == nullptr || !v->is_string()) return {};
  return core::trim_unicode_copy(v->get_ref<const std::string&>());
}

std::expected<std::uint16_t, std::string> json_u16_field(const Json& value, std::string_view key) {
  auto n = json_non_negative_integer(json_member(value, key));
  if (!n) return std::unexpected(missing_or_invalid(key));
  return static_cast<std::uint16_t>(*n);
}

std::expected<std::uint32_t, std::string> json_u32_either_field(const Json& value,
                                                                std::string_view first,
                                                                std::string_view second) {
  auto n = json_non_negative_integer(json_member(value, first));
  // The second key is also tried when the first is present but unusable, such as a negative number
  // or a quoted one.
  if (!n) n = json_non_negative_integer(json_member(value, second));
  if (!n) return std::unexpected(missing_or_invalid(first));
  return static_cast<std::uint32_t>(*n);
}

std::expected<core::i128, std::string> json_storage_integer_field(const Json& value,
                                                                  std::string_view key) {
  const Json* v = json_member(value, key);
  if (v != nullptr) {
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      return core::i128{v->get<std::int64_t>()};
    }
    // A JSON number above INT64_MAX falls through to the error: 9223372036854775808 must be quoted
    // to be read, and then goes through the 128-bit parser below.
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
      return core::i128{static_cast<std::int64_t>(v->get<std::uint64_t>())};
    }
    if (v->is_string()) {
      const auto text = core::trim_unicode(v->get_ref<const std::string&>());
      if (auto n = core::decimal_or_nothing<core::i128>(text, core::Sign::kPlusOrMinus)) return *n;
    }
  }
  return std::unexpected(missing_or_invalid(key));
}

std::uint8_t unbroadcast_kind_code(const Json& transaction) {
  return static_cast<std::uint8_t>(
      json_non_negative_integer(json_member(transaction, "txtype")).value_or(0) & 0xFF);
}

}  // namespace brevane::app
