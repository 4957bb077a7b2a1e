#include "common/u128.h"

#include <algorithm>

namespace brevane::core {

std::string u128_to_string(u128 value) {
  std::string out;
  do {
    out += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

std::string i128_to_string(i128 value) {
  if (value >= 0) return u128_to_string(static_cast<u128>(value));
  // Negate in unsigned arithmetic so the minimum does not overflow.
  return "-" + u128_to_string(u128{0} - static_cast<u128>(value));
}

std::optional<u128> parse_u128(std::string_view text) {
  if (text.empty()) return std::nullopt;
  u128 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (kU128Max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<i128> parse_i128(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto magnitude = parse_u128(text);
  if (!magnitude) return std::nullopt;
  const u128 limit = negative ? static_cast<u128>(kI128Max) + 1 : static_cast<u128>(kI128Max);
  if (*magnitude > limit) return std::nullopt;
  if (negative) return static_cast<i128>(u128{0} - *magnitude);
  return static_cast<i128>(*magnitude);
}

}  // namespace brevane::core
