// UTF-8: the validator, the code-point reader and the lossy decoder agree. Lossy output is always
// valid and equals valid input; walking valid text code point by code point and writing each back
// gives the same bytes; trimming keeps valid text valid and leaves no white space at its ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto text = fuzz::as_text(data, size);
  const bool valid = core::is_valid_utf8(text);
  const std::string lossy = core::utf8_lossy(text);
  FUZZ_CHECK(core::is_valid_utf8(lossy));
  FUZZ_CHECK(valid == (lossy == text));
  FUZZ_CHECK(core::utf8_lossy(lossy) == lossy);

  std::string rebuilt;
  std::size_t pos = 0;
  while (pos < lossy.size()) {
    const std::size_t before = pos;
    const auto cp = core::utf8_next(lossy, pos);
    FUZZ_CHECK(cp.has_value() && pos > before && *cp <= 0x10FFFF);
    core::utf8_append(rebuilt, *cp);
  }
  FUZZ_CHECK(rebuilt == lossy);

  const std::string_view trimmed = core::trim_unicode(lossy);
  FUZZ_CHECK(core::is_valid_utf8(trimmed));
  if (!trimmed.empty()) {
    std::size_t first = 0;
    FUZZ_CHECK(!core::is_unicode_white_space(*core::utf8_next(trimmed, first)));
    std::size_t last = trimmed.size() - 1;
    while ((static_cast<unsigned char>(trimmed[last]) & 0xC0) == 0x80) --last;
    FUZZ_CHECK(!core::is_unicode_white_space(*core::utf8_next(trimmed, last)));
  }
  FUZZ_CHECK(lossy.find(trimmed) != std::string::npos);
  return 0;
}
