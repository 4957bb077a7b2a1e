#pragma once
// The pixel size an image file declares in its header, read from the header alone (nothing is
// decoded), for refusing an image too large to show before it is stored or shown, as the key
// image's reader refuses a size from its header.
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevane::app {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size a PNG, GIF, WebP (lossy, lossless or extended), JPEG or BMP header declares; nothing
// for any other bytes (another format, or a header cut short).
std::optional<ImageSize> image_header_size(std::string_view bytes);

// The most pixels an NFT image may declare: 4096 by 4096, far above what the view shows, while
// the engine's cost grows with what the header says.
inline constexpr std::uint64_t kMostNftImagePixels = std::uint64_t{4096} * 4096;

// Whether an image may be stored and shown: its header declares at most kMostNftImagePixels, or
// it declares no size (another format, or a header cut short).
bool nft_image_size_allowed(std::string_view bytes);

}  // namespace brevane::app
