#include "common/u128.h"

#include <algorithm>

#include "common/decimal.h"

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
  return decimal_or_nothing<u128>(text);
}

std::optional<i128> parse_i128(std::string_view text) {
  // A '+' is not part of this form, so it is refused before the shared parser sees it.
  if (text.starts_with('+')) return std::nullopt;
  return decimal_or_nothing<i128>(text, Sign::kPlusOrMinus);
}

}  // namespace brevane::core
