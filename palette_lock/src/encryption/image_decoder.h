#pragma once
// Pictures of the common lossless formats, recognised from their content and converted to exact
// 8-bit RGBA (no gamma or colour correction): PNG (libspng), WebP (libwebp), BMP, GIF (its first
// frame) and TGA (stb_image).
#include <optional>

#include "common/bytes.h"
#include "encryption/png_codec.h"

namespace brevane::palette_lock {

// Nothing when the bytes are no picture of those formats, fail to decode, or would decode to
// more than kMaxDecodedBytes.
std::optional<RgbaImage> decode_image(core::ByteView file);

namespace detail {
// BMP, GIF and TGA through stb_image.
std::optional<RgbaImage> decode_with_stb(core::ByteView file);
}  // namespace detail

}  // namespace brevane::palette_lock
