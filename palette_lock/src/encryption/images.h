#pragma once
// The wallet image: a 350x350 PNG that carries a text (in practice a cipher envelope) as one
// colour cell per character on eleven data rows, with gradients painted between them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::palette_lock {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int kImageSize = 350;
inline constexpr std::size_t kMaxImageText = 3846;
inline constexpr std::size_t kCellCount = 3850;
inline constexpr std::array<int, 11> kDataRows = {0,   35,  70,  105, 140, 175,
                                                  210, 245, 280, 315, 349};
// The colour of a character outside the table.
inline constexpr Rgb kUnknownCharColour{199, 199, 199};

// The colour of a base64 alphabet character or '='; nothing for any other character.
std::optional<Rgb> base64_char_colour(char c);

// The character whose table colour is exactly this one; nothing for any other colour.
std::optional<char> build_colour_lookup(Rgb colour);

// Paints the text (at most 3846 bytes) into a wallet image and returns the standard base64 text
// of its PNG file. `mode` is "h", "v", "h2" or "v2" (anything else paints as "h"). `icon` is
// "ethereum", "bitcoin", "cardano", base64 picture data (then alpha, width and height are all
// required) or anything else for no icon. Nothing on a too long text, missing icon values or a
// failed encoding ("Error encoding image: <reason>" then goes to standard error).
std::optional<std::string> encrypt_image(std::string_view text, std::string_view mode,
                                         std::string_view icon,
                                         std::optional<std::uint8_t> icon_alpha = std::nullopt,
                                         std::optional<std::uint32_t> icon_width = std::nullopt,
                                         std::optional<std::uint32_t> icon_height = std::nullopt);

// The text carried by the standard base64 text of an image file, read as painted, flipped top
// to bottom, turned counter-clockwise or transposed (first that fits). Nothing otherwise; a
// picture that is not 350 pixels on one side and 350 to 1,400 on the other is refused from its
// header, before it is decoded.
std::optional<std::string> decrypt_image(std::string_view image_base64);

}  // namespace brevane::palette_lock
