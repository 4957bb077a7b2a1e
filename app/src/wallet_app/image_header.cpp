/*
 * Finds an image's declared width and height by matching its leading bytes to a format and passing
 * the data to that format's reader. The byte helpers do no length check of their own, so a reader
 * has to prove the bytes are there before calling them. A reader that cannot make sense of the
 * header returns nullopt, which nft_image_size_allowed takes as permission, not refusal.
 */
#include "wallet_app/image_header.h"

#include <cstddef>

namespace brevane::app {
namespace {

std::uint32_t byte_at(std::string_view b, std::size_t at) {
  // The cast matters where char is signed: 0xFF would otherwise widen to 0xFFFFFFFF and spoil the
  // shifts and ORs built on it.
  return static_cast<std::uint8_t>(b[at]);
}
std::uint32_t be16(std::string_view b, std::size_t at) {
  return byte_at(b, at) << 8 | byte_at(b, at + 1);
}
std::uint32_t be32(std::string_view b, std::size_t at) {
  return be16(b, at) << 16 | be16(b, at + 2);
}
std::uint32_t le16(std::string_view b, std::size_t at) {
  return byte_at(b, at) | byte_at(b, at + 1) << 8;
}
std::uint32_t le24(std::string_view b, std::size_t at) {
  return le16(b, at) | byte_at(b, at + 2) << 16;
}
std::uint32_t le32(std::string_view b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

std::optional<ImageSize> png_size(std::string_view b) {
  // The signature, then the IHDR chunk: length, type, width, height.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return ImageSize{be32(b, 16), be32(b, 20)};
}

std::optional<ImageSize> webp_size(std::string_view b) {
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  // The extended header stores each side less one in 24 bits, so a stored 1023 means 1024 pixels.
  if (chunk == "VP8X") return ImageSize{le24(b, 24) + 1, le24(b, 27) + 1};
  if (chunk == "VP8L") {
    if (byte_at(b, 20) != 0x2F) return std::nullopt;
    const std::uint32_t bits = le32(b, 21);
    // Two 14-bit fields, each a side less one, lie back to back from the lowest bit: bits of
    // 0x3FFF give 16384 by 1.
    return ImageSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8 ") {
    // A key frame's start code, then 14-bit width and height.
    if (byte_at(b, 23) != 0x9D || byte_at(b, 24) != 0x01 || byte_at(b, 25) != 0x2A) {
      return std::nullopt;
    }
    // The top two bits of each 16-bit value are a scaling hint and not part of the size.
    return ImageSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  }
  return std::nullopt;
}

std::optional<ImageSize> jpeg_size(std::string_view b) {
  // Markers from the start of image to the first start of frame, each with its length.
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (byte_at(b, at) != 0xFF) return std::nullopt;
    const std::uint32_t marker = byte_at(b, at + 1);
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    // These markers stand alone with no length field, so only their two bytes are skipped.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::uint32_t length = be16(b, at + 2);
    // The length counts its own two bytes, so less than 2 is malformed. A segment at 2 with length
    // 16 puts the next marker at 20.
    if (length < 2) return std::nullopt;
    // C4, C8 and CC fall inside the frame range but do not start a frame.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      // Height comes before width, after the marker, the length and one precision byte.
      return ImageSize{be16(b, at + 7), be16(b, at + 5)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageSize> bmp_size(std::string_view b) {
  if (b.size() < 26) return std::nullopt;
  // A 12-byte info header is the old form, with 16-bit sides.
  if (le32(b, 14) == 12) return ImageSize{le16(b, 18), le16(b, 20)};
  const auto height = static_cast<std::int32_t>(le32(b, 22));
  // A negative height marks rows stored top-down. Negating as unsigned keeps the lowest 32-bit
  // value from overflowing.
  const std::uint32_t rows =
      height < 0 ? 0U - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
  return ImageSize{le32(b, 18), rows};
}

}  // namespace

std::optional<ImageSize> image_header_size(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return png_size(b);
  if ((b.starts_with("GIF87a") || b.starts_with("GIF89a")) && b.size() >= 10) {
    return ImageSize{le16(b, 6), le16(b, 8)};
  }
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return webp_size(b);
  if (b.starts_with("\xFF\xD8")) return jpeg_size(b);
  if (b.starts_with("BM")) return bmp_size(b);
  return std::nullopt;
}

bool nft_image_size_allowed(std::string_view bytes) {
  // A header cut short or of another format declares nothing: the engine draws no more of it
  // than its bytes hold.
  const auto size = image_header_size(bytes);
  // The product is taken in 64 bits, since 65536 by 65536 would wrap to 0 in 32 and pass.
  return !size || std::uint64_t{size->width} * size->height <= kMostNftImagePixels;
}

}  // namespace brevane::app
