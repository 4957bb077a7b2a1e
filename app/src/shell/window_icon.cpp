#include "shell/window_icon.h"

#include <algorithm>
#include <cmath>

namespace brevane::app::shell {
namespace {

struct Rgb {
  double r, g, b;
};

// Coverage of a pixel by a shape whose signed distance (negative inside) is d: a one-pixel ramp
// that smooths the edges.
double coverage(double d) {
  return std::clamp(0.5 - d, 0.0, 1.0);
}

// A rounded square with a rounded-rectangle distance function.
double rounded_square_distance(double x, double y, double half, double radius) {
  const double qx = std::abs(x) - (half - radius);
  const double qy = std::abs(y) - (half - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

}  // namespace

// A deep teal tile with a light ring and a gold core: readable at task-bar sizes and drawn
// without any image file.
std::vector<std::uint8_t> window_icon_rgba() {
  std::vector<std::uint8_t> pixels(kWindowIconBytes);
  const double centre = (kWindowIconSize - 1) / 2.0;
  const Rgb top{0.05, 0.36, 0.42};
  const Rgb bottom{0.02, 0.18, 0.25};
  const Rgb ring{0.88, 0.96, 0.95};
  const Rgb core{0.98, 0.76, 0.25};
  for (int row = 0; row < kWindowIconSize; ++row) {
    for (int col = 0; col < kWindowIconSize; ++col) {
      const double x = col - centre;
      const double y = row - centre;
      const double t = static_cast<double>(row) / (kWindowIconSize - 1);
      Rgb colour{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                 top.b + (bottom.b - top.b) * t};
      const double radius = std::hypot(x, y);
      const double ring_cover = coverage(std::abs(radius - 44.0) - 9.0);
      const double core_cover = coverage(radius - 20.0);
      const auto blend = [](Rgb base, Rgb over, double a) {
        return Rgb{base.r + (over.r - base.r) * a, base.g + (over.g - base.g) * a,
                   base.b + (over.b - base.b) * a};
      };
      colour = blend(colour, ring, ring_cover);
      colour = blend(colour, core, core_cover);
      const double alpha = coverage(rounded_square_distance(x, y, 72.0, 28.0));
      std::uint8_t* px = &pixels[(static_cast<std::size_t>(row) * kWindowIconSize + col) * 4];
      px[0] = static_cast<std::uint8_t>(std::lround(colour.r * 255));
      px[1] = static_cast<std::uint8_t>(std::lround(colour.g * 255));
      px[2] = static_cast<std::uint8_t>(std::lround(colour.b * 255));
      px[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  }
  return pixels;
}

}  // namespace brevane::app::shell
