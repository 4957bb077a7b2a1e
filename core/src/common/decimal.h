#pragma once
// Decimal integer texts: the one parser behind every "digits within N bits" rule of the system.
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "common/u128.h"

namespace brevane::core {

enum class Sign : std::uint8_t {
  kDigitsOnly,   // nothing but the digits
  kPlusAllowed,  // one optional leading '+'
  kPlusOrMinus,  // one optional leading '+', or '-' for a signed target
};

// Why a text is not a number, in the order the parser finds it: an empty text, then any byte
// that is not a digit (a lone sign included), then a value outside the target type.
enum class DecimalError : std::uint8_t { kEmpty, kInvalidDigit, kTooLarge };

// "cannot parse integer from empty string", "invalid digit found in string" or
// "number too large to fit in target type" (the reasons a port text shows the user).
std::string_view decimal_error_text(DecimalError error);

namespace decimal_detail {

template <class T>
inline constexpr bool kIsSigned = std::is_same_v<T, i128> || std::is_signed_v<T>;

// numeric_limits is not specialised for the 128-bit types outside GNU mode.
template <class T>
constexpr u128 max_magnitude() {
  if constexpr (std::is_same_v<T, u128>) {
    return kU128Max;
  } else if constexpr (std::is_same_v<T, i128>) {
    return static_cast<u128>(kI128Max);
  } else {
    return static_cast<u128>(std::numeric_limits<T>::max());
  }
}

}  // namespace decimal_detail

// The value of `text` as T: at least one ASCII digit after the sign `sign` allows, no other
// byte, no white space, leading zeros allowed. A '-' is only taken for a signed T.
template <class T>
std::expected<T, DecimalError> parse_decimal(std::string_view text, Sign sign = Sign::kDigitsOnly) {
  if (text.empty()) return std::unexpected(DecimalError::kEmpty);
  bool negative = false;
  if (sign != Sign::kDigitsOnly && text.front() == '+') {
    text.remove_prefix(1);
  } else if (sign == Sign::kPlusOrMinus && decimal_detail::kIsSigned<T> && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::unexpected(DecimalError::kInvalidDigit);
  // The magnitude of a signed minimum is one more than the maximum.
  const u128 limit = decimal_detail::max_magnitude<T>() + (negative ? 1 : 0);
  u128 value = 0;
  bool too_large = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::unexpected(DecimalError::kInvalidDigit);
    const auto digit = static_cast<u128>(c - '0');
    if (too_large || value > (limit - digit) / 10) {
      too_large = true;
    } else {
      value = value * 10 + digit;
    }
  }
  if (too_large) return std::unexpected(DecimalError::kTooLarge);
  // Negating in unsigned arithmetic keeps the minimum representable.
  if (negative) return static_cast<T>(static_cast<i128>(u128{0} - value));
  return static_cast<T>(value);
}

// parse_decimal's value, or nothing whatever the reason.
template <class T>
std::optional<T> decimal_or_nothing(std::string_view text, Sign sign = Sign::kDigitsOnly) {
  auto value = parse_decimal<T>(text, sign);
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace brevane::core
