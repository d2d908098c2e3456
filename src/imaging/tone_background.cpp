#include <algorithm>

#include "core/saturate.hpp"
#include "imaging/convert.hpp"
#include "imaging/tone.hpp"
#include "imaging/tone_statistics.hpp"

namespace vb {

namespace {
// Below this paper level a page is taken as dark throughout, and stretching it
// to white would only amplify noise.
constexpr std::uint8_t min_paper_level = 64;
constexpr float remove_above = 225.0f;
constexpr std::uint32_t statistics_edge = 600;
}  // namespace

LookupTable background_table(std::uint8_t paper_level, bool remove) {
  const float level = static_cast<float>(std::max(paper_level, min_paper_level));
  LookupTable table{};
  for (int i = 0; i < 256; ++i) {
    const float value = std::min(static_cast<float>(i * 255) / level, 255.0f);
    table[i] = remove && value > remove_above ? 255 : saturate_cast<std::uint8_t>(value);
  }
  return table;
}

Image clean_background(Image image, bool remove) {
  if (image.empty()) return image;
  const Image copy = to_grey(fitted_copy(image, statistics_edge));
  const std::uint8_t paper = percentile_90(grey_histogram(copy));
  return apply_lookup_table(std::move(image), background_table(paper, remove));
}

}  // namespace vb
