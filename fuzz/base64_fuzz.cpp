// Strict base64: whatever it accepts is exactly the encoding of what it decoded, and every
// encoding it writes reads back.
#include <cstddef>
#include <cstdint>

#include "common/base64.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto text = fuzz::as_text(data, size);
  if (const auto decoded = core::base64_decode(text)) {
    FUZZ_CHECK(core::base64_encode(*decoded) == text);
  }
  const core::ByteView bytes(data, size);
  const auto again = core::base64_decode(core::base64_encode(bytes));
  FUZZ_CHECK(again && core::Bytes(bytes.begin(), bytes.end()) == *again);
  return 0;
}
