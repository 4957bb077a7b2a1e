// The decoder reads each lossless format from its content with exact pixels, and a wallet image
// saved in another lossless format by some other program still reads back.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <zlib.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/base64.h"
#include "encryption/image_decoder.h"
#include "encryption/images.h"
#include "encryption/png_codec.h"

namespace brevane::palette_lock {
namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<core::Bytes*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

core::Bytes to_bmp(const RgbaImage& p) {
  core::Bytes out;
  stbi_write_bmp_to_func(append_bytes, &out, static_cast<int>(p.width), static_cast<int>(p.height),
                         4, p.pixels.data());
  return out;
}

core::Bytes to_tga(const RgbaImage& p) {
  core::Bytes out;
  stbi_write_tga_to_func(append_bytes, &out, static_cast<int>(p.width), static_cast<int>(p.height),
                         4, p.pixels.data());
  return out;
}

core::Bytes to_webp_lossless(const RgbaImage& p) {
  std::uint8_t* data = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(p.pixels.data(), static_cast<int>(p.width), static_cast<int>(p.height),
                             static_cast<int>(p.width * 4), &data);
  core::Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

// A GIF of at most 256 colours: a clear code before every pixel keeps the LZW table empty, so
// each pixel is one 9-bit code.
core::Bytes to_gif(const RgbaImage& p) {
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
    const std::array<std::uint8_t, 3> c{p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
    auto it = std::find(palette.begin(), palette.end(), c);
    if (it == palette.end()) it = palette.insert(palette.end(), c);
    codes.push_back(256);
    codes.push_back(static_cast<std::uint16_t>(it - palette.begin()));
  }
  codes.push_back(257);
  palette.resize(256);
  auto le16 = [](core::Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const std::string magic = "GIF89a";
  core::Bytes out(magic.begin(), magic.end());
  le16(out, p.width);
  le16(out, p.height);
  out.insert(out.end(), {0xF7, 0, 0});
  for (const auto& c : palette) out.insert(out.end(), c.begin(), c.end());
  out.push_back(0x2C);
  le16(out, 0);
  le16(out, 0);
  le16(out, p.width);
  le16(out, p.height);
  out.insert(out.end(), {0, 8});
  core::Bytes packed;
  std::uint32_t bits = 0;
  int count = 0;
  for (const auto code : codes) {
    bits |= static_cast<std::uint32_t>(code) << count;
    for (count += 9; count >= 8; count -= 8, bits >>= 8) {
      packed.push_back(static_cast<std::uint8_t>(bits));
    }
  }
  if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
               packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.insert(out.end(), {0, 0x3B});
  return out;
}

core::Bytes to_png(const RgbaImage& p) {
  return *encode_png(p);
}

struct Format {
  const char* name;
  std::function<core::Bytes(const RgbaImage&)> write;
  bool holds_wallet_image;  // false when its colour limit cannot carry the gradients
};

const Format kFormats[] = {
    {"png", to_png, true},
    {"bmp", to_bmp, true},
    {"tga", to_tga, true},

    {"webp", to_webp_lossless, true},
    {"gif", to_gif, false},
};

TEST(ImageDecoder, ReadsEachFormatWithExactPixels) {
  // Colours close together and at the ends of the range, where any gamma or rounding shows.
  RgbaImage picture{3, 2, {}};
  for (const std::uint8_t v : {0, 1, 127, 128, 254, 255}) {
    picture.pixels.insert(picture.pixels.end(), {v, static_cast<std::uint8_t>(255 - v),
                                                 static_cast<std::uint8_t>(v ^ 0x5A), 255});
  }
  for (const auto& f : kFormats) {
    const auto decoded = decode_image(f.write(picture));
    ASSERT_TRUE(decoded) << f.name;
    EXPECT_EQ(decoded->width, 3u) << f.name;
    EXPECT_EQ(decoded->height, 2u) << f.name;
    EXPECT_EQ(decoded->pixels, picture.pixels) << f.name;
  }
}

TEST(ImageDecoder, WalletImageReadsBackFromEveryFormatThatHoldsIt) {
  const std::string text = "carriedText0123456789+/=";
  const auto image = encrypt_image(text, "h", "empty");
  ASSERT_TRUE(image);
  const auto picture = decode_image(*core::base64_decode(*image));
  ASSERT_TRUE(picture);
  for (const auto& f : kFormats) {
    if (!f.holds_wallet_image) continue;
    EXPECT_EQ(decrypt_image(core::base64_encode(f.write(*picture))), text) << f.name;
  }
}

TEST(ImageDecoder, IconOfAnotherFormatDrawsLikeItsPng) {
  RgbaImage icon{4, 4, {}};
  for (std::uint8_t i = 0; i < 16; ++i) {
    icon.pixels.insert(icon.pixels.end(), {static_cast<std::uint8_t>(16 * i), 40, 200, 255});
  }
  const auto as_png = encrypt_image("AAAA", "h", core::base64_encode(to_png(icon)), 200, 12, 12);
  ASSERT_TRUE(as_png);
  EXPECT_NE(as_png, encrypt_image("AAAA", "h", "empty"));
  for (const auto& f : kFormats) {
    EXPECT_EQ(encrypt_image("AAAA", "h", core::base64_encode(f.write(icon)), 200, 12, 12), as_png)
        << f.name;
  }
}

// A BMP header of 40,000 × 40,000 pixels (6.4 GB of RGBA) without the pixels.
core::Bytes huge_bmp() {
  core::Bytes bmp = to_bmp(RgbaImage{1, 1, {1, 2, 3, 255}});
  for (const std::size_t at : {18u, 22u}) {
    bmp[at] = 0x40;
    bmp[at + 1] = 0x9C;
  }
  return bmp;
}

TEST(ImageDecoder, RefusesWhatIsNoPicture) {
  const RgbaImage tiny{1, 1, {1, 2, 3, 255}};
  const core::Bytes png = to_png(tiny);
  const core::Bytes webp = to_webp_lossless(tiny);
  const std::string riff_text = "RIFF\x10\0\0\0WEBPVP8L";
  const struct {
    const char* name;
    core::Bytes file;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"cut png", core::Bytes(png.begin(), png.begin() + 20)},
      {"cut webp", core::Bytes(webp.begin(), webp.begin() + 16)},
      {"riff without body", core::Bytes(riff_text.begin(), riff_text.end())},
      // A binary PPM: a format the decoder leaves out.
      {"ppm", {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3}},
      {"huge bmp", huge_bmp()},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_image(c.file)) << c.name;
}

// The declared sizes a check was asked about, in order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
bool refuse_and_record(std::uint32_t width, std::uint32_t height) {
  asked.emplace_back(width, height);
  return false;
}

TEST(ImageDecoder, DeclaredSizeIsCheckedBeforeDecoding) {
  const RgbaImage picture{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 255)};
  for (const auto& f : kFormats) {
    asked.clear();
    EXPECT_FALSE(decode_image(f.write(picture), refuse_and_record)) << f.name;
    EXPECT_EQ(asked, (decltype(asked){{3, 2}})) << f.name;
  }
  // A 22-byte TGA that declares 4096 x 4096 pixels: refused from its header alone, and no wallet
  // image can be that size.
  const core::Bytes huge_tga = {0, 0,    2,    0,    0,    0,  0,    0, 0, 0, 0,
                                0, 0x00, 0x10, 0x00, 0x10, 32, 0x28, 1, 2, 3, 4};
  asked.clear();
  EXPECT_FALSE(decode_image(huge_tga, refuse_and_record));
  EXPECT_EQ(asked, (decltype(asked){{4096, 4096}}));
  EXPECT_FALSE(decrypt_image(core::base64_encode(huge_tga)));
}

// The CRC-32 of PNG chunks (zlib's: chunks of megabytes are made here).
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// `png` with a chunk of `type` holding `data` put in just after its header, or just before its
// end.
core::Bytes with_chunk(core::Bytes png, std::string_view type, const core::Bytes& data,
                       bool after_pixels = false) {
  core::Bytes chunk;
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  }
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  const std::uint32_t crc = crc32(chunk.data() + 4, chunk.size() - 4);
  for (int shift = 24; shift >= 0; shift -= 8)
    chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  // The signature and the header chunk take 33 bytes; the end chunk the last 12.
  const std::size_t at = after_pixels ? png.size() - 12 : 33;
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  return png;
}

// A zTXt chunk's content: a keyword, then `inflated` bytes of text deflated.
core::Bytes compressed_text(std::size_t inflated) {
  core::Bytes out = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  std::vector<std::uint8_t> text(1 << 20, 'Z');
  std::vector<std::uint8_t> buffer(1 << 16);
  std::size_t left = inflated;
  int flush = Z_NO_FLUSH;
  do {
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      const std::size_t take = std::min(left, text.size());
      z.next_in = text.data();
      z.avail_in = static_cast<uInt>(take);
      left -= take;
      if (left == 0) flush = Z_FINISH;
    }
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    const int rc = deflate(&z, flush);
    out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    if (rc == Z_STREAM_END) break;
  } while (true);
  deflateEnd(&z);
  return out;
}

TEST(ImageDecoder, TextChunksOfAPngCannotTakeMuchMemory) {
  const RgbaImage picture{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
  const core::Bytes png = to_png(picture);
  const core::Bytes bomb = compressed_text(std::size_t{200} << 20);
  const struct {
    const char* name;
    core::Bytes file;
    bool decodes;
  } cases[] = {
      {"a short compressed comment", with_chunk(png, "zTXt", compressed_text(1000)), true},
      {"a short comment after the pixels", with_chunk(png, "tEXt", {'C', 0, 'x'}, true), true},
      {"a comment inflating to 200 MiB", with_chunk(png, "zTXt", bomb), false},
      // Chunks after the pixels are never read.
      {"the same after the pixels", with_chunk(png, "zTXt", bomb, true), true},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_png(c.file);
    EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
    if (decoded) {
      EXPECT_EQ(decoded->pixels, picture.pixels) << c.name;
    }
  }
}

// A tEXt chunk's content of `length` bytes: a one-letter keyword, its terminator, then text.
core::Bytes plain_text(std::size_t length) {
  core::Bytes out(length, 'T');
  out[0] = 'C';
  out[1] = 0;
  return out;
}

// What the decoder keeps of the chunks before the pixels is at most 4 MiB. Each text chunk is
// kept whole with one byte more, plus the library's own record of it, whose size is the
// library's: five text chunks that decode with the last one as long as it can be fill the
// 4 MiB exactly (what is left over is five equal records), and one byte more is refused.
TEST(ImageDecoder, ThePngKeepsAtMostFourMebibytesOfItsChunks) {
  constexpr std::size_t kCap = std::size_t{4} << 20;
  constexpr std::size_t kFirst = 900000;
  constexpr std::size_t kChunks = 5;
  const RgbaImage picture{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
  const core::Bytes png = to_png(picture);
  const auto decodes_with_last = [&](std::size_t last) {
    core::Bytes file = with_chunk(png, "tEXt", plain_text(last));
    for (std::size_t i = 1; i < kChunks; ++i) file = with_chunk(file, "tEXt", plain_text(kFirst));
    const auto decoded = decode_png(file);
    return decoded && decoded->pixels == picture.pixels;
  };
  // The last chunk's length that would fill the 4 MiB were the records nothing.
  const std::size_t without_records = kCap - (kChunks - 1) * (kFirst + 1) - 1;
  std::size_t fits = without_records - kChunks * 512;
  std::size_t too_long = without_records + 1;
  ASSERT_TRUE(decodes_with_last(fits)) << "the records are larger than 512 bytes each";
  ASSERT_FALSE(decodes_with_last(too_long)) << "more than 4 MiB of text was kept";
  while (too_long - fits > 1) {
    const std::size_t middle = fits + (too_long - fits) / 2;
    (decodes_with_last(middle) ? fits : too_long) = middle;
  }
  const std::size_t kept = (kChunks - 1) * (kFirst + 1) + fits + 1;
  ASSERT_LE(kept, kCap);
  const std::size_t records = kCap - kept;
  EXPECT_EQ(records % kChunks, 0u) << "the text kept does not fill 4 MiB exactly: " << kept;
  EXPECT_LE(records / kChunks, 512u) << kept;
}

// Chunks the decoder does not know are never kept: five private ones of a million bytes each
// before the pixels, more than all that is kept of the known ones, leave the picture decoding.
TEST(ImageDecoder, ThePngsUnknownChunksAreNotKept) {
  const RgbaImage picture{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
  core::Bytes file = to_png(picture);
  for (int i = 0; i < 5; ++i) file = with_chunk(file, "prVt", core::Bytes(1000000, 'p'));
  const auto decoded = decode_png(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->pixels, picture.pixels);
}

// The file of a 350 x 1 picture in `format` with its header changed to declare `height` rows:
// the pixels are far too few, only the header says how large it would be.
core::Bytes declaring_height(std::string_view format, std::uint32_t height) {
  const RgbaImage row{350, 1, std::vector<std::uint8_t>(350 * 4, 255)};
  const auto le16 = [](core::Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  core::Bytes file;
  if (format == "png") {
    file = to_png(row);
    for (int i = 0; i < 4; ++i) file[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    const std::uint32_t crc = crc32(file.data() + 12, 17);  // the IHDR chunk's type and data
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  } else if (format == "bmp") {
    file = to_bmp(row);
    le16(file, 22, height);
    le16(file, 24, height >> 16);
  } else if (format == "tga") {
    file = to_tga(row);
    le16(file, 14, height);
  } else if (format == "webp") {
    file = to_webp_lossless(row);  // VP8L: 14 bits of width - 1, then 14 bits of height - 1
    std::uint32_t bits = static_cast<std::uint32_t>(file[21]) | file[22] << 8 | file[23] << 16 |
                         static_cast<std::uint32_t>(file[24]) << 24;
    bits = (bits & ~(0x3FFFu << 14)) | ((height - 1) << 14);
    for (int i = 0; i < 4; ++i) file[21 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  } else {
    file = to_gif(row);
    le16(file, 8, height);  // the screen; the frame's own height follows its palette
    le16(file, 13 + 768 + 1 + 6, height);
  }
  return file;
}

TEST(WalletImage, RefusesAnOverlongPictureFromItsHeader) {
  // 350 x 16,000 (the longest a lossless WebP can declare) in every format, and the TGA header
  // of 350 x 47,934 that once cost 1.8 s and 131 MB per import: the size is read from the
  // header, and no wallet image is that long.
  std::vector<std::pair<std::string, core::Bytes>> files;
  for (const auto& f : kFormats) files.emplace_back(f.name, declaring_height(f.name, 16000));
  files.emplace_back("tga 47934", declaring_height("tga", 47934));
  for (const auto& [name, file] : files) {
    asked.clear();
    EXPECT_FALSE(decode_image(file, refuse_and_record)) << name;
    ASSERT_EQ(asked.size(), 1u) << name;
    EXPECT_EQ(asked[0].first, 350u) << name;
    EXPECT_EQ(asked[0].second, name == "tga 47934" ? 47934u : 16000u) << name;
    EXPECT_FALSE(decrypt_image(core::base64_encode(file))) << name;
  }

  // A whole picture with a wallet image in its top rows reads up to four times its height, and
  // not one row more, in every format that holds it.
  const std::string text = "carried";
  const auto image = encrypt_image(text, "h", "empty");
  ASSERT_TRUE(image);
  const auto picture = decode_image(*core::base64_decode(*image));
  ASSERT_TRUE(picture);
  for (const std::uint32_t height : {1400u, 1401u}) {
    RgbaImage tall{350, height, std::vector<std::uint8_t>(std::size_t{350} * height * 4, 255)};
    std::copy(picture->pixels.begin(), picture->pixels.end(), tall.pixels.begin());
    for (const auto& f : kFormats) {
      if (!f.holds_wallet_image) continue;
      const auto read = decrypt_image(core::base64_encode(f.write(tall)));
      EXPECT_EQ(read.has_value(), height == 1400) << f.name << " 350x" << height;
      if (read) {
        EXPECT_EQ(*read, text) << f.name;
      }
    }
  }
}

TEST(WalletImage, ReadsOnlySizesAReadingCanTake) {
  const auto image = encrypt_image("carried", "h", "empty");
  ASSERT_TRUE(image);
  const auto picture = decode_image(*core::base64_decode(*image));
  ASSERT_TRUE(picture);
  // Taller (or, turned, wider) pictures read their first 350 rows; any other size reads nothing.
  for (const auto& [width, height, reads] : {std::tuple{350u, 351u, true},
                                             {351u, 350u, false},
                                             {349u, 350u, false},
                                             {351u, 351u, false}}) {
    RgbaImage resized{width, height,
                      std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
    for (std::uint32_t y = 0; y < std::min(height, 350u); ++y) {
      for (std::uint32_t x = 0; x < std::min(width, 350u); ++x) {
        std::copy_n(picture->at(x, y), 4, resized.at(x, y));
      }
    }
    EXPECT_EQ(decrypt_image(core::base64_encode(to_png(resized))).has_value(), reads)
        << width << "x" << height;
  }
}

}  // namespace
}  // namespace brevane::palette_lock
