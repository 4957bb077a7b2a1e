#pragma once
// PNG through libspng: exact 8-bit RGBA pixels, no gamma or colour correction.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace brevane::palette_lock {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, 4 bytes per pixel

  std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// Pictures larger than this are refused rather than allocated (64 MiB of RGBA).
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{64} << 20;

// Decides from a picture's declared width and height, before any pixel is decoded, whether it is
// worth decoding.
using DeclaredSizeCheck = bool (*)(std::uint32_t width, std::uint32_t height);

// Nothing when the bytes are not a PNG that decodes, or when `accept` refuses its declared size.
std::optional<RgbaImage> decode_png(core::ByteView file, DeclaredSizeCheck accept = nullptr);

// The PNG file of an RGBA image, or libspng's description of the failure.
std::expected<core::Bytes, std::string> encode_png(const RgbaImage& image);

}  // namespace brevane::palette_lock
