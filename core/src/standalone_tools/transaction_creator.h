#pragma once
// The binary transaction writer: flat transaction JSON to the bytes a node receives.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/u128.h"

namespace brevane::core {

// The binary form (kind byte, then the fields of kinds 2-12, 100-113 and 200-202) of one flat
// transaction JSON. Members are read leniently by name; text fields are written as given. Fails
// with "Missing txtype.", "No such transaction type", a field's "Missing ..." text, or the
// kind's "Failed to serialize ... transaction: " prefix and the failed conversion's text.
// Numbers that do not fit their field are refused, never truncated.
std::expected<Bytes, std::string> transaction_to_bytes(const nlohmann::ordered_json& transaction);

// The top-level integer `txtype`, else that of the first nested storage record that has one.
std::optional<std::uint64_t> read_transaction_kind(const nlohmann::ordered_json& transaction);

// The member named `key` whatever its type, else the object itself.
const nlohmann::ordered_json& nested_or_self(const nlohmann::ordered_json& object,
                                             std::string_view key);

// The first of the two members that is an integer fitting 32 bits.
std::optional<std::uint32_t> read_time_field(const nlohmann::ordered_json& object,
                                             std::string_view first, std::string_view second);

// A non-negative JSON integer, or text (trimmed) of an optional '+' and digits within 128 bits.
std::optional<u128> read_u128_value(const nlohmann::ordered_json& object, std::string_view name);

// A JSON integer within 64 signed bits, or text (trimmed) of an optional sign and digits within
// 128 signed bits.
std::optional<i128> read_i128_value(const nlohmann::ordered_json& object, std::string_view name);

// True when no byte has its high bit set.
bool is_ascii_location(ByteView bytes);

}  // namespace brevane::core
