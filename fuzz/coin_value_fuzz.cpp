// The decimal coin-value parser against a reading of its own: the (trimmed) text is accepted
// exactly when it is an optional '+', digits with an optional point and at least one digit, and
// the atomic units are that decimal times 10^8, rounded half away from zero, counted in 128 bits;
// what it refuses as too large is beyond 2^64 - 1 units there too.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "common/binary_conversions.h"
#include "common/utf8.h"
#include "fuzz_check.h"

namespace {

bool is_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  bool digit = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto text = fuzz::as_text(data, size);
  const auto units = core::parse_decimal_coin_value(text);
  std::string_view trimmed = core::trim_unicode(text);
  if (trimmed.empty()) {
    FUZZ_CHECK(!units && units.error() == "cannot parse float from empty string");
    return 0;
  }
  if (trimmed.front() == '-' && is_decimal(trimmed.substr(1)) &&
      !trimmed.substr(1).starts_with('+')) {
    FUZZ_CHECK(!units && units.error() == "decimal coin value cannot be negative");
    return 0;
  }
  if (!is_decimal(trimmed)) {
    FUZZ_CHECK(!units && units.error() == "invalid float literal");
    return 0;
  }
  if (trimmed.front() == '+') trimmed.remove_prefix(1);
  const std::size_t point = trimmed.find('.');
  std::string_view whole = trimmed.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : trimmed.substr(point + 1);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  // 10^13 coins are far beyond 2^64 - 1 units, and 13 digits fit 128 bits with room to spare.
  bool beyond = whole.size() > 13;
  if (!beyond) {
    unsigned __int128 exact = 0;
    for (const char c : whole) exact = exact * 10 + static_cast<unsigned>(c - '0');
    for (std::size_t i = 0; i < 8; ++i) {
      exact = exact * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
    }
    if (fraction.size() > 8 && fraction[8] >= '5') ++exact;
    beyond = exact > std::numeric_limits<std::uint64_t>::max();
    if (!beyond) {
      FUZZ_CHECK(units && *units == static_cast<std::uint64_t>(exact));
      return 0;
    }
  }
  FUZZ_CHECK(!units && units.error() == "decimal coin value is too large");
  return 0;
}
