// Decimal integer texts: the one parser against a reference reading (std::from_chars for 64 bits,
// the 128-bit readers of u128.h) for every target width and sign rule, and an accepted 128-bit
// text written back is the same number without its sign '+' and leading zeros.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/decimal.h"
#include "common/u128.h"
#include "fuzz_check.h"

namespace {

using namespace brevane;
using core::Sign;

// What the text says under the sign rule: the sign taken off, digits only left.
struct Split {
  bool negative = false;
  // A view into the caller's text, valid only while that text lives.
  std::string_view digits;
  bool ok = false;
};

// Takes off at most one sign, so "+-5" leaves "-5" and fails the digit test. A '-' is taken only
// for signed targets under kPlusOrMinus; otherwise it stays in the digits and makes the text not
// ok.
Split split(std::string_view text, Sign sign, bool is_signed) {
  Split s;
  if (sign != Sign::kDigitsOnly && text.starts_with('+')) {
    text.remove_prefix(1);
  } else if (sign == Sign::kPlusOrMinus && is_signed && text.starts_with('-')) {
    s.negative = true;
    text.remove_prefix(1);
  }
  s.digits = text;
  // The emptiness test is needed for a lone sign: find_first_not_of finds nothing in an empty text
  // either.
  s.ok = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  return s;
}

template <class T>
void check_64(std::string_view text, Sign sign) {
  const auto got = core::parse_decimal<T>(text, sign);
  const Split s = split(text, sign, std::is_signed_v<T>);
  // Empty text has its own error and must be handled before the digit test; a lone "+" with its
  // sign taken off is an invalid digit instead.
  if (text.empty()) {
    FUZZ_CHECK(!got && got.error() == core::DecimalError::kEmpty);
    return;
  }
  if (!s.ok) {
    FUZZ_CHECK(!got && got.error() == core::DecimalError::kInvalidDigit);
    return;
  }
  // std::from_chars reads a '-' but refuses a '+', so the text is rebuilt from the split: "+7" is
  // read as "7".
  const std::string signed_digits = (s.negative ? "-" : "") + std::string(s.digits);
  T expected{};
  const auto [end, ec] =
      std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), expected);
  // Covers both ends of the range: for int8_t "128" and "-129" both expect kTooLarge, while "-128"
  // fits.
  if (ec == std::errc::result_out_of_range) {
    FUZZ_CHECK(!got && got.error() == core::DecimalError::kTooLarge);
  } else {
    FUZZ_CHECK(ec == std::errc() && end == signed_digits.data() + signed_digits.size());
    FUZZ_CHECK(got && *got == expected);
  }
}

void check_128(std::string_view text, Sign sign) {
  const auto u = core::parse_decimal<core::u128>(text, sign);
  const auto i = core::parse_decimal<core::i128>(text, sign);
  const Split su = split(text, sign, false);
  if (su.ok) {
    const auto reference = core::parse_u128(su.digits);
    FUZZ_CHECK(u.has_value() == reference.has_value());
    if (u) {
      FUZZ_CHECK(*u == *reference);
      const std::string written = core::u128_to_string(*u);
      // For "+007" the digits are "007" and first is 2, leaving "7"; all zeros give npos and must
      // be written as "0".
      const auto first = su.digits.find_first_not_of('0');
      FUZZ_CHECK(written == (first == std::string_view::npos ? "0" : su.digits.substr(first)));
    }
  } else {
    FUZZ_CHECK(!u);
  }
  // Split again as signed, since "-1" is refused for u128 but readable for i128 under
  // kPlusOrMinus.
  const Split si = split(text, sign, true);
  if (si.ok) {
    const std::string signed_digits = (si.negative ? "-" : "") + std::string(si.digits);
    const auto reference = core::parse_i128(signed_digits);
    FUZZ_CHECK(i.has_value() == reference.has_value());
    if (i) {
      FUZZ_CHECK(*i == *reference);
      // Compares numbers, not texts, so leading zeros do not matter; a failed reading compares
      // unequal and stops the run too.
      FUZZ_CHECK(core::parse_i128(core::i128_to_string(*i)) == *i);
    }
  } else {
    FUZZ_CHECK(!i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  for (const Sign sign : {Sign::kDigitsOnly, Sign::kPlusAllowed, Sign::kPlusOrMinus}) {
    check_64<std::uint8_t>(text, sign);
    check_64<std::uint16_t>(text, sign);
    check_64<std::uint32_t>(text, sign);
    check_64<std::uint64_t>(text, sign);
    check_64<std::int8_t>(text, sign);
    check_64<std::int16_t>(text, sign);
    check_64<std::int32_t>(text, sign);
    check_64<std::int64_t>(text, sign);
    check_128(text, sign);
  }
  return 0;
}
