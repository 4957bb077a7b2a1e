#pragma once
// Pictures of the common lossless formats, recognised from their content and converted to exact
// 8-bit RGBA (no gamma or colour correction): PNG (libspng), WebP (libwebp), BMP, GIF (its first
// frame) and TGA (stb_image).
#include <optional>

#include "common/bytes.h"
#include "encryption/png_codec.h"

namespace brevane::palette_lock {

// Nothing when the bytes are no picture of those formats, fail to decode, would decode to more
// than kMaxDecodedBytes, or declare a size that `accept` refuses (read from the header, so a
// refused picture costs no decoding).
std::optional<RgbaImage> decode_image(core::ByteView file, DeclaredSizeCheck accept = nullptr);

namespace detail {
// BMP, GIF and TGA through stb_image.
std::optional<RgbaImage> decode_with_stb(core::ByteView file, DeclaredSizeCheck accept);
}  // namespace detail

}  // namespace brevane::palette_lock
