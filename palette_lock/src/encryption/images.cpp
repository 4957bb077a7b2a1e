/*
 * Paints a text into a 350x350 picture and reads it back. encrypt_image puts a four-digit length
 * before the text, repeats the whole to fill 3,850 cells, colours them on the eleven data rows
 * with gradients between, then draws the icon, turns the picture and encodes it as PNG.
 * decrypt_image tries four readings of a decoded picture, turning exact colours back into
 * characters. Both directions share kColourTable, kDataRows and the order of the cells, so
 * changing any of these can leave existing images unreadable.
 */
#include "encryption/images.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <utility>

#include "common/base64.h"
#include "common/log.h"
#include "encryption/image_decoder.h"
#include "encryption/png_codec.h"

namespace brevane::palette_lock {
namespace {

// One character and its cell colour. Painting searches by character and reading by colour, so
// neither may appear twice in the table.
struct TableEntry {
  char c;
  Rgb colour;
};

// Pastel base palette after saturation x2.35, contrast x1.12 around 128 and brightness -18.
// Every colour is distinct, so the table reads backwards.
constexpr TableEntry kColourTable[] = {
    {'A', {252, 252, 252}}, {'B', {226, 187, 203}}, {'C', {144, 189, 247}}, {'D', {166, 182, 192}},
    {'E', {145, 179, 255}}, {'F', {144, 168, 255}}, {'G', {159, 243, 164}}, {'H', {150, 239, 168}},
    {'I', {198, 150, 208}}, {'J', {171, 150, 255}}, {'K', {167, 255, 235}}, {'L', {122, 255, 255}},
    {'M', {151, 177, 255}}, {'N', {161, 190, 211}}, {'O', {180, 169, 195}}, {'P', {174, 142, 255}},
    {'Q', {255, 214, 129}}, {'R', {255, 238, 151}}, {'S', {255, 137, 237}}, {'T', {155, 160, 255}},
    {'U', {231, 246, 246}}, {'V', {214, 255, 224}}, {'W', {129, 255, 255}}, {'X', {158, 247, 171}},
    {'Y', {188, 183, 188}}, {'Z', {224, 219, 248}}, {'a', {212, 149, 186}}, {'b', {191, 162, 201}},
    {'c', {161, 172, 193}}, {'d', {237, 221, 152}}, {'e', {153, 195, 197}}, {'f', {255, 144, 191}},
    {'g', {157, 186, 188}}, {'h', {169, 148, 255}}, {'i', {169, 132, 255}}, {'j', {255, 239, 137}},
    {'k', {150, 252, 255}}, {'l', {255, 204, 138}}, {'m', {130, 244, 255}}, {'n', {145, 255, 158}},
    {'o', {213, 181, 158}}, {'p', {175, 191, 206}}, {'q', {145, 242, 182}}, {'r', {194, 147, 218}},
    {'s', {158, 156, 255}}, {'t', {190, 190, 190}}, {'u', {238, 106, 255}}, {'v', {255, 149, 172}},
    {'w', {167, 138, 255}}, {'x', {255, 108, 255}}, {'y', {177, 192, 164}}, {'z', {118, 255, 255}},
    {'0', {179, 150, 240}}, {'1', {255, 134, 176}}, {'2', {177, 182, 190}}, {'3', {173, 175, 175}},
    {'4', {158, 255, 129}}, {'5', {139, 171, 255}}, {'6', {255, 170, 133}}, {'7', {255, 166, 137}},
    {'8', {255, 153, 196}}, {'9', {255, 173, 136}}, {'+', {160, 216, 234}}, {'/', {174, 143, 255}},
    {'=', {178, 226, 155}},
};

// The clamp has to come before the cast, as converting a float that does not fit a byte is
// undefined in C++. 127.5 becomes 128.
std::uint8_t round_channel(float v) {
  const float r = std::round(v);  // halves away from zero
  return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

// A character outside the table still gets a cell, but its grey is no table colour, so read_cells
// refuses an image that holds one.
Rgb cell_colour(char c) {
  return base64_char_colour(c).value_or(kUnknownCharColour);
}

bool is_data_row(std::uint32_t y) {
  return std::find(kDataRows.begin(), kDataRows.end(), static_cast<int>(y)) != kDataRows.end();
}

// The built-in coin icons: a disc in the coin's colour with a light mark, transparent around it.
// The wallet itself never draws them.
RgbaImage builtin_icon(std::string_view name) {
  Rgb disc{};
  int mark = 0;
  if (name == "ethereum") {
    disc = {98, 126, 234};
    mark = 0;
  } else if (name == "bitcoin") {
    disc = {247, 147, 26};
    mark = 1;
  } else {
    // Every name but the two above ends here; resolve_icon passes only the three names it knows.
    disc = {0, 51, 173};
    mark = 2;
  }
  RgbaImage icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const float dx = static_cast<float>(x) - 15.5f;
      const float dy = static_cast<float>(y) - 15.5f;
      // The centre lies between pixels 15 and 16. Corner (0, 0) has a squared distance of 480.5,
      // beyond the limit of 240.25, and so keeps alpha 0.
      if (dx * dx + dy * dy > 15.5f * 15.5f) continue;
      bool light = false;
      // Twice the distance from the centre line, an odd whole number from 1 to 31. Columns 15 and
      // 16 both give 1, which keeps the marks symmetric without fractions.
      const int ax = std::abs(x * 2 - 31);
      const int ay = std::abs(y * 2 - 31);
      if (mark == 0) light = ax + ay / 2 <= 14 && ay <= 22;                     // a diamond
      if (mark == 1) light = (ax <= 12 && ay <= 18) && !(ax <= 4 && ay <= 10);  // a ring-like bar
      if (mark == 2) light = dx * dx + dy * dy < 40.0f && dx * dx + dy * dy > 16.0f;  // a ring
      std::uint8_t* p = icon.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      const Rgb c = light ? Rgb{255, 255, 255} : disc;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  }
  return icon;
}

struct Icon {
  RgbaImage source;
  std::uint32_t width = 0;  // placement size; the source is sampled nearest-neighbour to it
  std::uint32_t height = 0;
  std::uint8_t alpha = 0;
};

// Maps placement pixel i to a source pixel, rounding down: 32 source pixels spread over 64 give 31
// for i = 63. With i below dst the result stays below src. The caller must rule out a dst of 0,
// and the 64-bit product cannot overflow.
std::uint32_t sample(std::uint32_t i, std::uint32_t src, std::uint32_t dst) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * src / dst);
}

void draw_icon(RgbaImage& picture, const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.source.width == 0 || icon.source.height == 0)
    return;
  const std::uint32_t sw = icon.source.width;
  const std::uint32_t sh = icon.source.height;

  // A pixel of alpha 0 takes the icon alpha; when none is left at 0 (always so unless the icon
  // alpha itself is 0) every pixel takes it. Only sampled source pixels count.
  bool zero_left = false;
  if (icon.alpha == 0) {
    // An icon drawn at its own size or larger uses every source pixel, so the scan walks the
    // source directly; a shrunken one is scanned only where the drawing below will sample it.
    auto sampled = [](std::uint32_t dst, std::uint32_t src, std::uint32_t i) {
      return dst >= src ? i : sample(i, src, dst);
    };
    const std::uint32_t cols = std::min(icon.width, sw);
    const std::uint32_t rows = std::min(icon.height, sh);
    for (std::uint32_t j = 0; j < rows && !zero_left; ++j) {
      for (std::uint32_t i = 0; i < cols && !zero_left; ++i) {
        const std::uint32_t sx = sampled(icon.width, sw, i);
        const std::uint32_t sy = sampled(icon.height, sh, j);
        zero_left = icon.source.at(sx, sy)[3] == 0;
      }
    }
  }

  // A 32-pixel icon starts at 175 - 16 = 159 and so covers 159 to 190 each way.
  const std::int64_t x0 = std::max<std::int64_t>(0, kImageSize / 2 - icon.width / 2);
  const std::int64_t y0 = std::max<std::int64_t>(0, kImageSize / 2 - icon.height / 2);
  for (std::int64_t iy = 0; iy < icon.height && y0 + iy < kImageSize; ++iy) {
    const auto py = static_cast<std::uint32_t>(y0 + iy);
    // Cells are read back by exact colour, so blending even one icon pixel into a data row would
    // make the image unreadable.
    if (is_data_row(py)) continue;
    for (std::int64_t ix = 0; ix < icon.width && x0 + ix < kImageSize; ++ix) {
      const auto px = static_cast<std::uint32_t>(x0 + ix);
      const std::uint8_t* s =
          icon.source.at(sample(static_cast<std::uint32_t>(ix), sw, icon.width),
                         sample(static_cast<std::uint32_t>(iy), sh, icon.height));
      std::uint8_t alpha = icon.alpha;
      // Takes effect only with an icon alpha of 0 and a transparent pixel among those sampled. The
      // built-in icons rely on it: their disc is drawn opaque and their corners are skipped.
      if (zero_left && s[3] != 0) alpha = s[3];
      if (alpha == 0) continue;
      const float a = static_cast<float>(alpha) / 255.0f;
      std::uint8_t* d = picture.at(px, py);
      // Alpha 51 gives a = 0.2, so a channel of 100 under an icon channel of 200 becomes 80 + 40 =
      // 120.
      for (int ch = 0; ch < 3; ++ch) {
        d[ch] =
            round_channel(static_cast<float>(d[ch]) * (1.0f - a) + static_cast<float>(s[ch]) * a);
      }
      d[3] = 255;
    }
  }
}

// The icon to draw, nothing for no icon, or an unexpected value when the call must fail.
std::expected<std::optional<Icon>, bool> resolve_icon(std::string_view icon,
                                                      std::optional<std::uint8_t> alpha,
                                                      std::optional<std::uint32_t> width,
                                                      std::optional<std::uint32_t> height) {
  // The names are tested before base64, since "ethereum" is eight letters of that alphabet and
  // could also be taken for picture data.
  if (icon == "ethereum" || icon == "bitcoin" || icon == "cardano") {
    return Icon{builtin_icon(icon), 32, 32, 0};
  }
  const auto data = core::base64_decode(icon);
  if (!data) return std::nullopt;
  // Any text that decodes as base64 counts as picture data here, even a plain word such as "none",
  // so missing values fail the whole call. With the values given, bytes that are no picture just
  // mean no icon.
  if (!alpha || !width || !height) return std::unexpected(false);
  auto picture = decode_image(*data);
  if (!picture) return std::nullopt;
  return Icon{std::move(*picture), *width, *height, *alpha};
}

// The picture must be 350x350, because both sides are mirrored with 349. "v" is a clockwise turn,
// taking (0, 0) to (349, 0) and (349, 0) to (349, 349); "h2" flips top to bottom and "v2" swaps x
// and y.
RgbaImage orient(const RgbaImage& p, std::string_view mode) {
  if (mode != "v" && mode != "h2" && mode != "v2") return p;
  RgbaImage out{p.width, p.height, std::vector<std::uint8_t>(p.pixels.size())};
  const std::uint32_t n = kImageSize - 1;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      std::uint32_t nx = x, ny = y;
      if (mode == "v") {
        nx = n - y;
        ny = x;
      } else if (mode == "h2") {
        ny = n - y;
      } else {
        nx = y;
        ny = x;
      }
      std::copy_n(p.at(x, y), 4, out.at(nx, ny));
    }
  }
  return out;
}

// The longest side a wallet image is read from: four times its own, room enough for a margin or a
// caption another program added. A longer picture is no wallet image and is never decoded.
constexpr std::uint32_t kMaxImageLength = 4 * kImageSize;

// A size some reading below could take: 350 wide and 350 to kMaxImageLength high, or turned.
bool wallet_image_size_possible(std::uint32_t width, std::uint32_t height) {
  const auto long_side = [](std::uint32_t n) { return n >= kImageSize && n <= kMaxImageLength; };
  return (width == kImageSize && long_side(height)) || (height == kImageSize && long_side(width));
}

// One way of looking at a decoded picture: reading pixel (x, y) maps to a source pixel.
enum class Reading { kPlain, kFlipped, kTurnedBack, kTransposed };

// Reads all the cells in one orientation, then cuts the text out of the first copy. The repeats
// behind it must also be table colours, but they are not compared with that copy.
std::optional<std::string> read_cells(const RgbaImage& p, Reading reading) {
  const bool swapped = reading == Reading::kTurnedBack || reading == Reading::kTransposed;
  const std::uint32_t rw = swapped ? p.height : p.width;
  const std::uint32_t rh = swapped ? p.width : p.height;
  if (rw != kImageSize || rh < kImageSize) return std::nullopt;

  std::string cells;
  cells.reserve(kCellCount);
  for (const int row : kDataRows) {
    const auto y = static_cast<std::uint32_t>(row);
    for (std::uint32_t x = 0; x < kImageSize; ++x) {
      std::uint32_t sx = x, sy = y;
      // Rows are counted from the edge where the first data row was painted, so extra pixels may
      // lie only on the opposite side. In a picture 400 high, the flipped reading finds row 0 at
      // 399 and ignores the top 50 lines.
      switch (reading) {
        case Reading::kPlain:
          break;
        case Reading::kFlipped:
          sy = p.height - 1 - y;
          break;
        case Reading::kTurnedBack:  // undoes a clockwise turn
          sx = p.width - 1 - y;
          sy = x;
          break;
        case Reading::kTransposed:
          sx = y;
          sy = x;
          break;
      }
      const std::uint8_t* px = p.at(sx, sy);
      const auto c = build_colour_lookup(Rgb{px[0], px[1], px[2]});
      // One colour outside the table ends this reading, and decrypt_image goes on to the next
      // orientation.
      if (!c) return std::nullopt;
      cells.push_back(*c);
    }
  }

  // Four decimal digits; a '+' may stand in place of the first.
  std::size_t length = 0;
  // "0005" gives 5 and "+123" gives 123, the plus sign counting as a zero.
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = cells[i];
    if (i == 0 && c == '+') continue;
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  // Four digits can say up to 9999, but only 3,846 cells follow them; a larger length would claim
  // text that is not there.
  if (4 + length > kCellCount) return std::nullopt;
  return cells.substr(4, length);
}

}  // namespace

std::optional<Rgb> base64_char_colour(char c) {
  for (const auto& e : kColourTable) {
    if (e.c == c) return e.colour;
  }
  return std::nullopt;
}

std::optional<char> build_colour_lookup(Rgb colour) {
  // The match has to be exact: 'P' and '/' differ by a single step of green, 142 against 143.
  for (const auto& e : kColourTable) {
    if (e.colour == colour) return e.c;
  }
  return std::nullopt;
}

std::optional<std::string> encrypt_image(std::string_view text, std::string_view mode,
                                         std::string_view icon,
                                         std::optional<std::uint8_t> icon_alpha,
                                         std::optional<std::uint32_t> icon_width,
                                         std::optional<std::uint32_t> icon_height) {
  // This limit also keeps the length within four digits, so the count of zeros put in front below
  // cannot go under zero. The longest text fills the cells exactly: 4 + 3,846 = 3,850.
  if (text.size() > kMaxImageText) return std::nullopt;

  std::string payload = std::to_string(text.size());
  payload.insert(0, 4 - payload.size(), '0');
  payload.append(text);
  std::string cells;
  cells.reserve(kCellCount);
  // "hello" becomes "0005hello", which goes in 427 times, and the last 7 cells take the start of
  // another copy.
  while (cells.size() < kCellCount) {
    cells.append(payload.substr(0, kCellCount - cells.size()));
  }

  RgbaImage picture{kImageSize, kImageSize,
                    std::vector<std::uint8_t>(std::size_t{kImageSize} * kImageSize * 4)};
  for (std::uint32_t x = 0; x < kImageSize; ++x) {
    // Ten bands join the eleven data rows. Cell 351 is column 1 of the second data row, y = 35.
    for (std::size_t k = 0; k + 1 < kDataRows.size(); ++k) {
      const int top = kDataRows[k];
      const int bottom = kDataRows[k + 1];
      const Rgb c1 = cell_colour(cells[k * kImageSize + x]);
      const Rgb c2 = cell_colour(cells[(k + 1) * kImageSize + x]);
      // Both ends are included: t is 0 at the top and 1 at the bottom, which gives the exact cell
      // colours there. An inner data row is painted by two bands, with the same colour each time.
      for (int y = top; y <= bottom; ++y) {
        const float t = static_cast<float>(y - top) / static_cast<float>(bottom - top);
        auto channel = [t](std::uint8_t a, std::uint8_t b) {
          return round_channel(static_cast<float>(a) +
                               t * (static_cast<float>(b) - static_cast<float>(a)));
        };
        std::uint8_t* p = picture.at(x, static_cast<std::uint32_t>(y));
        p[0] = channel(c1.r, c2.r);
        p[1] = channel(c1.g, c2.g);
        p[2] = channel(c1.b, c2.b);
        p[3] = 255;
      }
    }
  }

  auto resolved = resolve_icon(icon, icon_alpha, icon_width, icon_height);
  if (!resolved) return std::nullopt;
  // The icon goes in before orient, as draw_icon spares the data rows by their y, and a "v" or
  // "v2" picture has them as columns.
  if (*resolved) draw_icon(picture, **resolved);

  auto png = encode_png(orient(picture, mode));
  if (!png) {
    core::print_console_line(core::ConsoleStream::kStderr, "Error encoding image: " + png.error());
    return std::nullopt;
  }
  return core::base64_encode(*png);
}

std::optional<std::string> decrypt_image(std::string_view image_base64) {
  const auto file = core::base64_decode(image_base64);
  if (!file) return std::nullopt;
  const auto picture = decode_image(*file, wallet_image_size_possible);
  if (!picture) return std::nullopt;
  // The readings undo the modes "h", "h2", "v" and "v2", in that order.
  for (const Reading r :
       {Reading::kPlain, Reading::kFlipped, Reading::kTurnedBack, Reading::kTransposed}) {
    // A length of 0000 gives an empty text, which still counts as found and ends the search.
    if (auto text = read_cells(*picture, r)) return text;
  }
  return std::nullopt;
}

}  // namespace brevane::palette_lock
