#pragma once
// Conversions between texts and the byte or integer forms of the wire and the settings.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::core {

// The bytes as text when they are valid UTF-8 (nothing trimmed), else the text
// "Invalid UTF-8 Data". Never fails.
std::string bytes_to_utf8_string(ByteView bytes);

// The 16-byte address field of an IPv4 text (12 zero bytes, then its 4 octets; IPv4-mapped IPv6
// the same) or an IPv6 text (its 16 bytes). Empty when the whole text is no IP address.
Bytes ip_text_to_bytes(std::string_view text);

// "<ip>:<port>" (IPv6 may stand in brackets; split at the last ':') as the 16-byte address
// field and the port low byte first. Fails with "Invalid format", "Invalid IP address" or
// "Invalid port".
std::expected<Bytes, std::string> socket_text_to_bytes(std::string_view text);

// A decimal coin amount (trimmed) as atomic units, read exactly: an optional sign, digits with
// an optional decimal point (at least one digit in all) and nothing else; the amount times
// 100000000, rounded half away from zero at the ninth decimal. Fails with "cannot parse float
// from empty string", "invalid float literal" (any other text: exponents, "nan", "inf", hex),
// "decimal coin value cannot be negative" (also for -0) or, beyond 2^64 - 1 units, "decimal coin
// value is too large".
std::expected<std::uint64_t, std::string> parse_decimal_coin_value(std::string_view text);

}  // namespace brevane::core
