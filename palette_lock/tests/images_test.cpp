/*
 * Checks that text drawn into a 350 x 350 picture as coloured cells can be read back exactly. Most
 * tests draw with encrypt_image, decode the PNG to look at or alter single pixels, then pass a
 * picture to decrypt_image and expect the text or a refusal. The cells sit on a few data rows,
 * with colour gradients between them where an icon may be drawn. Sample text and icon are computed
 * rather than random, so pictures made by separate calls can be compared.
 */
#include "encryption/images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/base64.h"
#include "encryption/png_codec.h"

namespace brevane::palette_lock {
namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

std::string sample_text(std::size_t n) {
  std::string s;
  // Steps of 7 visit all 65 characters before repeating, and i / 13 shifts the sequence so that it
  // does not simply recur every 65. Indexes 0, 1 and 13 give 'A', 'H' and 'b'.
  for (std::size_t i = 0; i < n; ++i) s.push_back(kAlphabet[(i * 7 + i / 13) % kAlphabet.size()]);
  return s;
}

RgbaImage decode(const std::string& image_base64) {
  auto file = core::base64_decode(image_base64);
  EXPECT_TRUE(file);
  auto image = decode_png(*file);
  EXPECT_TRUE(image);
  return *image;
}

std::string encode(const RgbaImage& image) {
  return core::base64_encode(*encode_png(image));
}

// Drops alpha, so a test that cares about opacity reads the fourth byte through at().
Rgb pixel(const RgbaImage& p, std::uint32_t x, std::uint32_t y) {
  const auto* q = p.at(x, y);
  return {q[0], q[1], q[2]};
}

// A small opaque-ish PNG icon with a transparent corner.
std::string icon_data() {
  RgbaImage icon{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 0)};
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      auto* q = icon.at(x, y);
      q[0] = 10;
      q[1] = static_cast<std::uint8_t>(60 * x);
      q[2] = static_cast<std::uint8_t>(60 * y);
      q[3] = (x == 0 && y == 0) ? 0 : 255;
    }
  }
  return encode(icon);
}

TEST(ColourTable, IsDistinctAndReadsBack) {
  ASSERT_EQ(kAlphabet.size(), 65u);
  for (char c : kAlphabet) {
    const auto colour = base64_char_colour(c);
    ASSERT_TRUE(colour) << c;
    // The round trip also proves the colours distinct: if two characters shared one, the lookup
    // would return the wrong character for one of them.
    EXPECT_EQ(build_colour_lookup(*colour), c);
  }
  EXPECT_EQ(base64_char_colour('0'), (Rgb{179, 150, 240}));
  EXPECT_EQ(base64_char_colour('='), (Rgb{178, 226, 155}));
  EXPECT_FALSE(base64_char_colour('-'));
  EXPECT_FALSE(build_colour_lookup(kUnknownCharColour));
}

TEST(WalletImage, LengthLimit) {
  // The longest text that fits: a four-digit length and 3846 characters make 3850 cells, exactly
  // 11 data rows of 350.
  const std::string longest = sample_text(3846);
  const auto image = encrypt_image(longest, "h", "empty");
  ASSERT_TRUE(image);
  EXPECT_EQ(decrypt_image(*image), longest);
  EXPECT_FALSE(encrypt_image(sample_text(3847), "h", "empty"));
  const auto empty = encrypt_image("", "h", "empty");
  ASSERT_TRUE(empty);
  // An empty text is a valid result, distinct from the empty optional that means refusal.
  EXPECT_EQ(decrypt_image(*empty), "");
}

TEST(WalletImage, ShortTextRepeatsItsPayload) {
  const auto image = encrypt_image("abcde", "h", "empty");
  ASSERT_TRUE(image);
  const RgbaImage p = decode(*image);
  ASSERT_EQ(p.width, 350u);
  ASSERT_EQ(p.height, 350u);
  std::string cells;
  for (int row : kDataRows) {
    for (std::uint32_t x = 0; x < 350; ++x) {
      cells.push_back(*build_colour_lookup(pixel(p, x, static_cast<std::uint32_t>(row))));
    }
  }
  std::string expected;
  // Each copy is the length "0005" and the text, 9 cells. 427 copies take 3843 of the 3850 cells,
  // and the last 7 hold a copy cut short.
  for (int i = 0; i < 427; ++i) expected += "0005abcde";
  expected += "0005abc";
  EXPECT_EQ(cells, expected);
  EXPECT_EQ(decrypt_image(*image), "abcde");
}

TEST(WalletImage, GradientBetweenDataRows) {
  const std::string text = sample_text(3500);
  const RgbaImage p = decode(*encrypt_image(text, "h", "empty"));
  // The first cell is the first digit of the length: 999 is written "0999" and starts with the
  // colour of '0', while 3500 starts with that of '3'.
  EXPECT_EQ(pixel(decode(*encrypt_image(sample_text(999), "h", "empty")), 0, 0),
            (Rgb{179, 150, 240}));
  EXPECT_EQ(pixel(p, 0, 0), *base64_char_colour('3'));
  for (std::uint32_t x : {0u, 1u, 100u, 349u}) {
    const Rgb c1 = pixel(p, x, 0);
    const Rgb c2 = pixel(p, x, 35);
    const Rgb at17 = pixel(p, x, 17);
    // Row 17 lies 17/35 of the way from data row 0 to data row 35. A channel going from 100 to 170
    // is 134 there; rounding comes last, after the interpolation.
    const float t = 17.0f / 35.0f;
    auto expect = [t](int a, int b) {
      return static_cast<int>(std::round(static_cast<float>(a) + t * static_cast<float>(b - a)));
    };
    EXPECT_EQ(at17.r, expect(c1.r, c2.r)) << x;
    EXPECT_EQ(at17.g, expect(c1.g, c2.g)) << x;
    EXPECT_EQ(at17.b, expect(c1.b, c2.b)) << x;
    EXPECT_EQ(p.at(x, 17)[3], 255);
  }
  // The last segment is 34 rows high and ends on row 349.
  EXPECT_TRUE(build_colour_lookup(pixel(p, 5, 349)));
  EXPECT_TRUE(build_colour_lookup(pixel(p, 5, 315)));
}

TEST(WalletImage, RoundTripsInEveryModeWithAndWithoutIcon) {
  const std::string text = sample_text(3500);
  const std::string data = icon_data();
  struct IconCase {
    std::string icon;
    std::optional<std::uint8_t> alpha;
    std::optional<std::uint32_t> width, height;
  };
  // The named icons come without alpha or size, while icon data brings all three. The last case is
  // larger than the picture itself and has alpha 0.
  const IconCase icons[] = {{"empty", {}, {}, {}},
                            {"bitcoin", {}, {}, {}},
                            {"cardano", {}, {}, {}},
                            {data, 200, 40, 30},
                            {data, 0, 400, 400}};
  const RgbaImage plain = decode(*encrypt_image(text, "h", "empty"));
  // "sideways" is none of the other four modes, yet must still give a readable picture.
  // decrypt_image is not told the mode, so it has to work from the picture alone.
  for (const char* mode : {"h", "v", "h2", "v2", "sideways"}) {
    for (const auto& icon : icons) {
      const auto image = encrypt_image(text, mode, icon.icon, icon.alpha, icon.width, icon.height);
      ASSERT_TRUE(image) << mode;
      EXPECT_EQ(decrypt_image(*image), text) << mode << " " << icon.icon.substr(0, 8);
    }
  }
  // An icon changes pixels between data rows, never the data rows themselves.
  const RgbaImage with_icon = decode(*encrypt_image(text, "h", data, 200, 40, 30));
  EXPECT_NE(pixel(with_icon, 175, 170), pixel(plain, 175, 170));
  // Row 175 is 5 x 35, a data row, so it keeps its colour although the icon shows in the same
  // column at row 170, inside a gradient.
  EXPECT_EQ(pixel(with_icon, 175, 175), pixel(plain, 175, 175));
  EXPECT_EQ(pixel(with_icon, 100, 170), pixel(plain, 100, 170));  // outside the 40x30 icon
  const RgbaImage coin = decode(*encrypt_image(text, "h", "ethereum"));
  EXPECT_NE(pixel(coin, 175, 170), pixel(plain, 175, 170));
  // Row 159 is no data row, so here it is the icon's transparency that leaves the pixel alone.
  EXPECT_EQ(pixel(coin, 159, 159), pixel(plain, 159, 159));  // transparent corner of the disc
}

TEST(WalletImage, IconDataNeedsAllThreeValues) {
  const std::string data = icon_data();
  EXPECT_FALSE(encrypt_image("abcde", "h", data, 255, 10, std::nullopt));
  EXPECT_FALSE(encrypt_image("abcde", "h", data, std::nullopt, 10, 10));
  // Base64 that is no picture means no icon.
  const auto no_picture = encrypt_image("abcde", "h", "AAAA", 255, 10, 10);
  ASSERT_TRUE(no_picture);
  // Comparing the strings compares whole files, which works only while equal arguments give equal
  // bytes.
  EXPECT_EQ(*no_picture, *encrypt_image("abcde", "h", "empty"));
}

TEST(WalletImage, ReadsTurnedAndFlippedPictures) {
  const std::string text = sample_text(2000);
  const RgbaImage p = decode(*encrypt_image(text, "h", "empty"));
  RgbaImage turned{350, 350, std::vector<std::uint8_t>(p.pixels.size())};
  RgbaImage flipped = turned;
  for (std::uint32_t y = 0; y < 350; ++y) {
    for (std::uint32_t x = 0; x < 350; ++x) {
      // Row y becomes column 349 - y, so the top data row ends up as the rightmost column.
      std::copy_n(p.at(x, y), 4, turned.at(349 - y, x));  // clockwise
      // Mirrored top to bottom: the data rows come in reverse order, but each still runs left to
      // right.
      std::copy_n(p.at(x, y), 4, flipped.at(x, 349 - y));
    }
  }
  EXPECT_EQ(decrypt_image(encode(turned)), text);
  EXPECT_EQ(decrypt_image(encode(flipped)), text);
}

TEST(WalletImage, RefusesWhatItCannotRead) {
  const std::string text = sample_text(100);
  const RgbaImage p = decode(*encrypt_image(text, "h", "empty"));

  // Keeps the top left part of the picture and fills whatever lies beyond 350 with opaque white.
  auto crop = [&](std::uint32_t w, std::uint32_t h) {
    RgbaImage out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
    for (std::uint32_t y = 0; y < std::min(h, 350u); ++y)
      for (std::uint32_t x = 0; x < std::min(w, 350u); ++x)
        std::copy_n(p.at(x, y), 4, out.at(x, y));
    return out;
  };
  EXPECT_FALSE(decrypt_image(encode(crop(351, 350))));
  // Losing a single row is enough, since row 349 is the last data row.
  EXPECT_FALSE(decrypt_image(encode(crop(350, 349))));
  EXPECT_EQ(decrypt_image(encode(crop(350, 360))), text);  // taller is fine

  RgbaImage broken = p;
  // Changes one cell's red by 1. The payload is 104 cells long, and this is cell 350 + 200 = 550,
  // inside the sixth copy (5 x 104 + 30). The picture is refused even though the first copy is
  // intact.
  broken.at(200, 35)[0] ^= 1;
  EXPECT_FALSE(decrypt_image(encode(broken)));

  EXPECT_FALSE(decrypt_image("not base64!"));
  // Valid base64 this time, but a GIF signature followed by plain text is no picture.
  EXPECT_FALSE(decrypt_image(core::base64_encode(core::as_bytes("GIF89a, not a PNG"))));
}

}  // namespace
}  // namespace brevane::palette_lock
