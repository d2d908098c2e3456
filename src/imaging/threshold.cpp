/*
 * Makes a grey page bilevel: otsu_threshold picks the level that best separates dark from light
 * samples, and threshold_page applies a level through a lookup table.
 */
#include "imaging/threshold.hpp"

#include "imaging/tone.hpp"
#include "imaging/tone_statistics.hpp"

namespace vb {

std::uint8_t otsu_threshold(const Image& grey) {
  const Histogram histogram = grey_histogram(grey);
  const double total = static_cast<double>(sample_count(histogram));
  double sum = 0;
  for (unsigned i = 0; i < 256; ++i) sum += static_cast<double>(i) * static_cast<double>(histogram[i]);
  std::uint8_t level = 128;
  double best = 0;
  double weight_below = 0;
  double sum_below = 0;
  for (unsigned t = 0; t < 256; ++t) {
    // Level t itself counts as below, matching the `i > level` test in threshold_page.
    weight_below += static_cast<double>(histogram[t]);
    sum_below += static_cast<double>(t) * static_cast<double>(histogram[t]);
    // One side is empty, so its mean would divide by zero. A page of a single value always stops
    // here and keeps 128.
    if (weight_below == 0 || weight_below == total) continue;
    const double mean_below = sum_below / weight_below;
    const double mean_above = (sum - sum_below) / (total - weight_below);
    const double spread = mean_below - mean_above;
    const double score = spread * spread * ((total - weight_below) * weight_below);
    if (score > best) {
      level = static_cast<std::uint8_t>(t);
      best = score;
    }
  }
  return level;
}

Image threshold_page(Image grey, std::uint8_t level) {
  LookupTable table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = i > level ? 255 : 0;
  return apply_lookup_table(std::move(grey), table);
}

}  // namespace vb
