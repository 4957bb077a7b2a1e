// Hex text: an accepted text is the lower-case encoding of its bytes read in either case, the
// checker agrees with the decoder, and a refusal names the first bad
// character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/hex.h"
#include "common/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto text = fuzz::as_text(data, size);
  const auto decoded = core::hex_decode(text);
  FUZZ_CHECK(decoded.has_value() == core::is_hex(text));
  if (decoded) {
    FUZZ_CHECK(decoded->size() * 2 == text.size());
    FUZZ_CHECK(core::hex_encode(*decoded) == core::ascii_lower(text));
  } else if (text.size() % 2 != 0) {
    FUZZ_CHECK(decoded.error() == "Odd number of digits");
  } else {
    std::size_t bad = 0;
    while (core::hex_digit_value(text[bad]) >= 0) ++bad;
    // The character is shown whole (U+FFFD for a byte that starts none), so the text stays
    // UTF-8; the position is the byte offset.
    const std::string& error = decoded.error();
    const std::string tail = "' at position " + std::to_string(bad);
    FUZZ_CHECK(error.starts_with("Invalid character '") && error.ends_with(tail));
    FUZZ_CHECK(core::is_valid_utf8(error));
  }
  const core::ByteView bytes(data, size);
  const auto again = core::hex_decode(core::hex_encode(bytes));
  FUZZ_CHECK(again && core::Bytes(bytes.begin(), bytes.end()) == *again);
  return 0;
}
