// The wallet image decoder over mutated pictures: a decoded picture has exactly four bytes per
// pixel, and a text read from an image paints into a new wallet image that reads back the same.
#include <cstddef>
#include <cstdint>

#include "common/base64.h"
#include "encryption/image_decoder.h"
#include "encryption/images.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevane;
  const core::ByteView file(data, size);
  if (const auto image = palette_lock::decode_image(file)) {
    FUZZ_CHECK(image->pixels.size() == std::size_t{image->width} * image->height * 4);
  }
  const auto text = palette_lock::decrypt_image(core::base64_encode(file));
  if (text && text->size() <= palette_lock::kMaxImageText) {
    const auto repainted = palette_lock::encrypt_image(*text, "h", "-");
    FUZZ_CHECK(repainted && palette_lock::decrypt_image(*repainted) == *text);
  }
  return 0;
}
