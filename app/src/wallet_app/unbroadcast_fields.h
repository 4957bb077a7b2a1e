#pragma once
// Member getters of saved transaction JSON. A value that is not an object has no members, so
// every lookup on it counts as missing.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brevane::app {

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

}  // namespace brevane::app
