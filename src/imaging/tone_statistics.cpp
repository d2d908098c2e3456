/*
 * Reduces a page to a small copy and a 256-bin histogram, from which ranked samples are read.
 * percentile_90 and median both turn the sample count into an index and let sample_at_index walk
 * the bins.
 */
#include "imaging/tone_statistics.hpp"

#include <algorithm>

#include "core/saturate.hpp"
#include "imaging/resize.hpp"

namespace vb {

Image fitted_copy(const Image& page, std::uint32_t edge) {
  // Returning here also avoids dividing by a zero side.
  if (page.empty()) return page;
  // The smaller ratio makes both sides fit: 2480 x 3508 with edge 600 becomes 424 x 600.
  const double factor = std::min(static_cast<double>(edge) / page.width, static_cast<double>(edge) / page.height);
  const auto width = std::max<std::uint32_t>(1, round_saturate<std::uint32_t>(page.width * factor));
  const auto height = std::max<std::uint32_t>(1, round_saturate<std::uint32_t>(page.height * factor));
  if (width == page.width && height == page.height) return page;
  return resize(page, width, height, ResizeFilter::triangle);
}

Histogram grey_histogram(const Image& grey) {
  // Four partial tables keep runs of equal samples from serialising on one
  // counter; 32 bits suffice as no image exceeds max_image_pixels.
  static_assert(max_image_pixels < (std::uint64_t{1} << 32));
  std::array<std::array<std::uint32_t, 256>, 4> parts{};
  const std::size_t size = grey.pixels.size();
  const std::uint8_t* data = grey.pixels.data();
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++parts[0][data[i]];
    ++parts[1][data[i + 1]];
    ++parts[2][data[i + 2]];
    ++parts[3][data[i + 3]];
  }
  // The up to three samples left over after the groups of four.
  for (; i < size; ++i) ++parts[0][data[i]];
  Histogram histogram{};
  for (const auto& part : parts) {
    for (unsigned v = 0; v < 256; ++v) histogram[v] += part[v];
  }
  return histogram;
}

std::uint8_t sample_at_index(const Histogram& histogram, std::uint64_t index) {
  std::uint64_t seen = 0;
  for (unsigned v = 0; v < 256; ++v) {
    seen += histogram[v];
    // The strict comparison skips empty bins: with two samples of 10 and one of 20, index 1 gives
    // 10 and index 2 gives 20.
    if (seen > index) return static_cast<std::uint8_t>(v);
  }
  return 0;
}

std::uint64_t sample_count(const Histogram& histogram) {
  std::uint64_t n = 0;
  for (auto count : histogram) n += count;
  return n;
}

std::uint8_t percentile_90(const Histogram& histogram) {
  // Multiplying before dividing keeps the integer precision: 15 samples give index 13.
  return sample_at_index(histogram, sample_count(histogram) * 9 / 10);
}

std::uint8_t median(const Histogram& histogram) { return sample_at_index(histogram, sample_count(histogram) / 2); }

}  // namespace vb
