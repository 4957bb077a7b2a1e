// stb_image, limited to lossless formats it reads exactly and built without file access (its
// PNM reader is left out: it accepts a file cut short and leaves the missing pixels unset). Its
// functions stay private to this file.
#include "encryption/image_decoder.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS (1 << 16)
#include <stb_image.h>

#include <climits>
#include <memory>

namespace brevane::palette_lock::detail {
namespace {

struct StbDeleter {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

}  // namespace

std::optional<RgbaImage> decode_with_stb(core::ByteView file, DeclaredSizeCheck accept) {
  if (file.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const auto length = static_cast<int>(file.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(file.data(), length, &width, &height, &channels)) return std::nullopt;
  return decode_declared_rgba(width, height, accept, [&] {
    return std::unique_ptr<stbi_uc, StbDeleter>(
        stbi_load_from_memory(file.data(), length, &width, &height, &channels, 4));
  });
}

}  // namespace brevane::palette_lock::detail
