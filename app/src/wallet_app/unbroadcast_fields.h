#pragma once
// Member getters of saved transaction JSON. A value that is not an object has no members, so
// every lookup on it counts as missing.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/u128.h"

namespace brevane::app {

// The member `key` of an object; nothing when absent or when `value` is not an object.
const nlohmann::ordered_json* json_member(const nlohmann::ordered_json& value,
                                          std::string_view key);
// A non-negative JSON integer; nothing for a missing member or any other value.
std::optional<std::uint64_t> json_non_negative_integer(const nlohmann::ordered_json* value);
// "Missing or invalid <key>.".
std::string missing_or_invalid(std::string_view key);

// A non-negative JSON integer; else "Missing or invalid <key>.".
std::expected<std::uint64_t, std::string> json_u64_field(const nlohmann::ordered_json& value,
                                                         std::string_view key);
// As json_u64_field, its low eight bits.
std::expected<std::uint8_t, std::string> json_u8_field(const nlohmann::ordered_json& value,
                                                       std::string_view key);
// A JSON string as it is; else "Missing or invalid <key>.".
std::expected<std::string, std::string> json_required_string_field(
    const nlohmann::ordered_json& value, std::string_view key);
// A JSON string trimmed; anything else gives the empty text.
std::string json_trimmed_string_field(const nlohmann::ordered_json& value, std::string_view key);
// The low 16 bits of a non-negative integer; else "Missing or invalid <key>.".
std::expected<std::uint16_t, std::string> json_u16_field(const nlohmann::ordered_json& value,
                                                         std::string_view key);
// The low 32 bits of the first key's non-negative integer, else of the second's; else
// "Missing or invalid <first key>.".
std::expected<std::uint32_t, std::string> json_u32_either_field(const nlohmann::ordered_json& value,
                                                                std::string_view first,
                                                                std::string_view second);
// A JSON integer within 64 bits as it is, or a string holding '+'/'-' and digits (trimmed)
// within 128 bits; else "Missing or invalid <key>.".
std::expected<core::i128, std::string> json_storage_integer_field(
    const nlohmann::ordered_json& value, std::string_view key);

// The low eight bits of `txtype` when it is a non-negative JSON integer, else 0.
std::uint8_t unbroadcast_kind_code(const nlohmann::ordered_json& transaction);

}  // namespace brevane::app
