// The decimal coin-value parser against the C library's reading of the same (trimmed) text:
// whatever it accepts, strtod reads whole to the same binary64 value, and the atomic units are
// that value times 10^8, rounded half away from zero; what it refuses as too large is beyond
// 2^64 - 1 units there too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/binary_conversions.h"
#include "common/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto text = fuzz::as_text(data, size);
  const auto units = core::parse_decimal_coin_value(text);
  const bool too_large = !units && units.error() == "decimal coin value is too large";
  if (!units && !too_large) {
    FUZZ_CHECK(units.error() == "cannot parse float from empty string" ||
               units.error() == "invalid float literal" ||
               units.error() == "decimal coin value cannot be negative");
    return 0;
  }
  // Read text is ASCII after trimming, so it holds no NUL for strtod to stop at.
  const std::string trimmed(core::trim_unicode(text));
  FUZZ_CHECK(trimmed.find('\0') == std::string::npos);
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  FUZZ_CHECK(end == trimmed.c_str() + trimmed.size());
  FUZZ_CHECK(!std::signbit(value));
  const double scaled = std::round(value * 100000000.0);
  const bool beyond = scaled >= 18446744073709551616.0;
  FUZZ_CHECK(too_large == beyond);
  if (too_large) return 0;
  FUZZ_CHECK(*units == (std::isnan(scaled) ? 0 : static_cast<std::uint64_t>(scaled)));
  return 0;
}
