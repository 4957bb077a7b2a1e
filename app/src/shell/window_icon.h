#pragma once
// The main window's icon, drawn by the program itself: 147 x 147 pixels, RGBA, 8 bits a channel,
// rows top to bottom without padding.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevane::app::shell {

inline constexpr int kWindowIconSize = 147;
inline constexpr std::size_t kWindowIconBytes =
    std::size_t{kWindowIconSize} * kWindowIconSize * 4;  // 86,436

std::vector<std::uint8_t> window_icon_rgba();

}  // namespace brevane::app::shell
