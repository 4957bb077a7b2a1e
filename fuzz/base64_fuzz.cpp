// Strict base64: whatever it accepts is exactly the encoding of what it decoded, both readers
// agree, and every encoding it writes reads back.
#include <cstddef>
#include <cstdint>

#include "common/base64.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const auto text = fuzz::as_text(data, size);
  const auto decoded = core::base64_decode(text);
  if (decoded) FUZZ_CHECK(core::base64_encode(*decoded) == text);
  // The describing form takes exactly the same texts to the same bytes.
  const auto described = core::base64_decode_described(text);
  FUZZ_CHECK(described.has_value() == decoded.has_value());
  if (described) FUZZ_CHECK(*described == *decoded);
  const core::ByteView bytes(data, size);
  const auto again = core::base64_decode(core::base64_encode(bytes));
  FUZZ_CHECK(again && core::Bytes(bytes.begin(), bytes.end()) == *again);
  return 0;
}
