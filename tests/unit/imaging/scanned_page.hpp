#pragma once
// A scanned page made in code: paper with lines of text and a coloured logo,
// turned by a known angle, on a dark scanner lid that shows along the sides,
// with a little sensor noise. Fully deterministic, any size and layout.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "imaging/image.hpp"

namespace vb::test {

struct ScanLayout {
  std::uint32_t width = 0, height = 0;
  PixelFormat format = PixelFormat::grey8;
  double degrees = 0.0;  // the paper turned clockwise by this much
  // Lid showing along each side, in pixels, before the turn.
  std::uint32_t lid_top = 0, lid_left = 0, lid_right = 0, lid_bottom = 0;
  std::uint8_t paper = 240;
  std::uint8_t lid = 40;
  std::uint32_t seed = 1;
  bool text = true;
};

inline Image scanned_page(const ScanLayout& layout) {
  Image page = *make_image(layout.width, layout.height, layout.format, 0);
  const double theta = layout.degrees * std::numbers::pi / 180.0;
  const double s = std::sin(theta), c = std::cos(theta);
  const double cx = layout.width / 2.0, cy = layout.height / 2.0;
  const double w = layout.width, h = layout.height;
  std::uint32_t noise = 0x9e3779b9u ^ layout.seed;
  const unsigned channels = page.channels();
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    std::uint8_t* row = page.row(y);
    for (std::uint32_t x = 0; x < layout.width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double px = c * dx + s * dy + cx, py = -s * dx + c * dy + cy;
      int r = layout.lid, g = layout.lid, b = layout.lid + 6;
      if (px >= layout.lid_left && px < w - layout.lid_right && py >= layout.lid_top && py < h - layout.lid_bottom) {
        r = layout.paper, g = layout.paper - 2, b = layout.paper - 7;
        const bool line = py >= 0.12 * h && py < 0.9 * h && std::fmod(py, 0.03 * h) < 0.011 * h;
        const bool word = px >= 0.1 * w && px < 0.9 * w && std::fmod(px, 0.07 * w) < 0.055 * w;
        if (layout.text && line && word) r = 24, g = 26, b = 30;
        if (layout.text && px >= 0.12 * w && px < 0.3 * w && py >= 0.03 * h && py < 0.09 * h) r = 205, g = 35, b = 40;
      }
      for (unsigned ch = 0; ch < channels; ++ch) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const int jitter = static_cast<int>(noise % 9) - 4;
        const int value = channels == 1 ? (r * 3 + g * 6 + b) / 10 : (ch == 0 ? r : ch == 1 ? g : b);
        row[x * channels + ch] = static_cast<std::uint8_t>(std::clamp(value + jitter, 0, 255));
      }
    }
  }
  return page;
}

}  // namespace vb::test
