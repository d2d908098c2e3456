/*
 * Decides whether a page is blank by counting ink pixels on a small grey copy. The margins are cut
 * off, the rest goes into a histogram, and its paper level sets which values count as ink. The ink
 * count is then held against a limit that grows with sensitivity and inspected area.
 */
#include "imaging/blank.hpp"

#include <algorithm>
#include <cmath>

#include "core/saturate.hpp"
#include "imaging/convert.hpp"
#include "imaging/tone_statistics.hpp"

namespace vb {

namespace {
constexpr std::uint32_t statistics_edge = 600;
// Ink is what lies this far below the paper level (the 90th percentile).
constexpr int ink_depth = 60;
constexpr float ink_share_per_sensitivity = 0.00002f;
}  // namespace

bool is_blank_page(const Image& page, std::uint8_t sensitivity, float margin) {
  if (page.empty()) return true;
  const Image copy = to_grey(fitted_copy(page, statistics_edge));
  const float share = (std::isnan(margin) ? 0.0f : std::clamp(margin, 0.0f, 40.0f)) / 100.0f;
  const auto margin_x = saturate_cast<std::uint32_t>(static_cast<float>(copy.width) * share);
  const auto margin_y = saturate_cast<std::uint32_t>(static_cast<float>(copy.height) * share);
  // Keeps the unsigned loop bounds below from wrapping and leaves at least one pixel to inspect.
  if (2ull * margin_x >= copy.width || 2ull * margin_y >= copy.height) return true;

  Histogram histogram{};
  for (std::uint32_t y = margin_y; y < copy.height - margin_y; ++y) {
    const std::uint8_t* row = copy.row(y);
    for (std::uint32_t x = margin_x; x < copy.width - margin_x; ++x) ++histogram[row[x]];
  }
  const std::uint64_t inspected = sample_count(histogram);
  const int paper = percentile_90(histogram);
  std::uint64_t ink = 0;
  // With paper at 230, values 0 to 169 count as ink.
  for (int v = 0; v < paper - ink_depth; ++v) ink += histogram[v];
  const float s = static_cast<float>(std::clamp<int>(sensitivity, 1, 100));
  // At sensitivity 50 and 360000 inspected pixels the limit is about 360 ink pixels.
  return s * (static_cast<float>(inspected) * ink_share_per_sensitivity) > static_cast<float>(ink);
}

}  // namespace vb
