#include "encryption/png_codec.h"

#include <spng.h>

#include <memory>

namespace brevane::palette_lock {
namespace {

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngDeleter>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A picture needs its header, palette, transparency and pixels only. Of every other chunk
// nothing unknown is kept, and what the known ones may hold is bounded: one chunk other than the
// pixels' at most kChunkLimit, all that is kept of them (inflated text included) at most
// kChunkCacheLimit, and their number the library's own bound. A file beyond any bound is
// refused.
constexpr std::size_t kChunkLimit = std::size_t{1} << 20;
constexpr std::size_t kChunkCacheLimit = std::size_t{4} << 20;

}  // namespace

std::optional<RgbaImage> decode_png(core::ByteView file, DeclaredSizeCheck accept) {
  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  if (spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit) != 0 ||
      spng_set_option(ctx.get(), SPNG_KEEP_UNKNOWN_CHUNKS, 0) != 0) {
    return std::nullopt;
  }
  if (spng_set_png_buffer(ctx.get(), file.data(), file.size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  if (accept && !accept(ihdr.width, ihdr.height)) return std::nullopt;
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  if (size > kMaxDecodedBytes) return std::nullopt;
  RgbaImage image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.pixels.resize(size);
  // SPNG_DECODE_TRNS only turns a tRNS chunk into alpha; no gamma flag, so pixels stay exact.
  if (spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) !=
      0) {
    return std::nullopt;
  }
  return image;
}

std::expected<core::Bytes, std::string> encode_png(const RgbaImage& image) {
  SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return std::unexpected(std::string("unable to create PNG encoder"));
  int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (rc == 0) rc = spng_set_ihdr(ctx.get(), &ihdr);
  if (rc == 0) {
    rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                           SPNG_ENCODE_FINALIZE);
  }
  if (rc != 0) return std::unexpected(std::string(spng_strerror(rc)));
  std::size_t length = 0;
  int error = 0;
  std::unique_ptr<void, FreeDeleter> buffer(spng_get_png_buffer(ctx.get(), &length, &error));
  if (!buffer) return std::unexpected(std::string(spng_strerror(error)));
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return core::Bytes(bytes, bytes + length);
}

}  // namespace brevane::palette_lock
