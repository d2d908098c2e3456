/*
 * Measures how much of a page is coloured by testing the channel spread of each pixel in a fitted
 * copy.
 */
#include <algorithm>

#include "imaging/colour.hpp"
#include "imaging/convert.hpp"
#include "imaging/tone_statistics.hpp"

namespace vb {

namespace {
constexpr std::uint32_t statistics_edge = 600;
constexpr int colour_spread = 40;
}  // namespace

float color_fraction(const Image& page) {
  // Returning early for an empty page also keeps the final division away from zero.
  if (page.format == PixelFormat::grey8 || page.empty()) return 0.0f;
  const Image copy = to_rgb(fitted_copy(page, statistics_edge));
  const std::uint8_t* data = copy.pixels.data();
  const std::size_t size = copy.pixels.size();
  std::uint64_t coloured = 0;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const int r = data[i], g = data[i + 1], b = data[i + 2];
    // The comparison is strict: (200, 160, 160) is not counted, (201, 160, 160) is.
    coloured += std::max({r, g, b}) - std::min({r, g, b}) > colour_spread;
  }
  return static_cast<float>(coloured) / static_cast<float>(size / 3);
}

}  // namespace vb
