#pragma once
// 128-bit integers and their exact decimal text.
#include <optional>
#include <string>
#include <string_view>

namespace brevane::core {

using u128 = unsigned __int128;
using i128 = __int128;

inline constexpr u128 kU128Max = ~u128{0};
inline constexpr i128 kI128Max = static_cast<i128>(kU128Max >> 1);
inline constexpr i128 kI128Min = -kI128Max - 1;

std::string u128_to_string(u128 value);
std::string i128_to_string(i128 value);

// Plain decimal digits only (no sign, no white space, at least one digit); nothing on overflow.
std::optional<u128> parse_u128(std::string_view text);

// Optional leading '-', then plain decimal digits; nothing on overflow.
std::optional<i128> parse_i128(std::string_view text);

}  // namespace brevane::core
