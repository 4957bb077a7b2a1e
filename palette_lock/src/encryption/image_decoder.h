#pragma once
// Pictures of the common lossless formats, recognised from their content and converted to exact
// 8-bit RGBA (no gamma or colour correction): PNG (libspng), WebP (libwebp), BMP, GIF (its first
// frame) and TGA (stb_image).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "encryption/png_codec.h"

namespace brevane::palette_lock {

// Nothing when the bytes are no picture of those formats, fail to decode, would decode to more
// than kMaxDecodedBytes, or declare a size that `accept` refuses (read from the header, so a
// refused picture costs no decoding).
std::optional<RgbaImage> decode_image(core::ByteView file, DeclaredSizeCheck accept = nullptr);

namespace detail {

// The one decode of the libraries that read a picture's declared size first and then decode
// into RGBA of their own allocation (libwebp, stb_image): the size goes to `accept` and is held
// to kMaxDecodedBytes before anything is decoded, then `decode()` gives the library's pixels (a
// std::unique_ptr whose deleter frees them the library's way; null when decoding fails), which
// are copied into the image.
template <class Decode>
std::optional<RgbaImage> decode_declared_rgba(int width, int height, DeclaredSizeCheck accept,
                                              Decode decode) {
  if (accept && !accept(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))) {
    return std::nullopt;
  }
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (size > kMaxDecodedBytes) return std::nullopt;
  const auto pixels = decode();
  if (!pixels) return std::nullopt;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.assign(pixels.get(), pixels.get() + size);
  return image;
}

// BMP, GIF and TGA through stb_image.
std::optional<RgbaImage> decode_with_stb(core::ByteView file, DeclaredSizeCheck accept);
}  // namespace detail

}  // namespace brevane::palette_lock
