/*
 * Chooses a decoder from a picture's leading bytes and returns its pixels as RGBA, or nothing. PNG
 * and WebP are known by their signatures; bytes that match neither go to stb_image, which has to
 * judge them itself. The caller's size check is handed on to whichever decoder is chosen.
 */
#include "encryption/image_decoder.h"

#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace brevane::palette_lock {
namespace {

bool starts_with(core::ByteView file, std::size_t at, std::string_view magic) {
  return file.size() >= at + magic.size() &&
         std::equal(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

struct WebpDeleter {
  void operator()(std::uint8_t* p) const { WebPFree(p); }
};

std::optional<RgbaImage> decode_webp(core::ByteView file, DeclaredSizeCheck accept) {
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(file.data(), file.size(), &width, &height)) return std::nullopt;
  return detail::decode_declared_rgba(width, height, accept, [&] {
    int decoded_width = 0;
    int decoded_height = 0;
    return std::unique_ptr<std::uint8_t, WebpDeleter>(
        WebPDecodeRGBA(file.data(), file.size(), &decoded_width, &decoded_height));
  });
}

}  // namespace

std::optional<RgbaImage> decode_image(core::ByteView file, DeclaredSizeCheck accept) {
  if (starts_with(file, 0, "\x89PNG\r\n\x1a\n")) return decode_png(file, accept);
  // Bytes 4 to 7 of a RIFF file hold its length, which varies, so only the marks on either side
  // are compared.
  if (starts_with(file, 0, "RIFF") && starts_with(file, 8, "WEBP")) {
    return decode_webp(file, accept);
  }
  return detail::decode_with_stb(file, accept);
}

}  // namespace brevane::palette_lock
