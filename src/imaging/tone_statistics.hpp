#pragma once
// The small statistics behind every tone and geometry decision: they are taken
// on a fitted copy of the page (a few hundred pixels on its longer side), never
// on the full page, so a 300-dpi scan costs one downscale per statistic.
#include <array>
#include <cstdint>

#include "imaging/image.hpp"

namespace vb {

// The page scaled with the triangle filter to fit an edge × edge box, aspect
// kept (each side rounded half away from zero, at least 1). Smaller pages are
// enlarged; a page that already has the fitted size is copied as it is. The
// copy keeps the page's layout.
Image fitted_copy(const Image& page, std::uint32_t edge);

using Histogram = std::array<std::uint64_t, 256>;

Histogram grey_histogram(const Image& grey);

// The sample at `index` of all counted samples sorted ascending; 0 when the
// index lies beyond the count.
std::uint8_t sample_at_index(const Histogram& histogram, std::uint64_t index);

std::uint64_t sample_count(const Histogram& histogram);

// Value at index ⌊9n/10⌋ and ⌊n/2⌋ of the sorted samples.
std::uint8_t percentile_90(const Histogram& histogram);
std::uint8_t median(const Histogram& histogram);

}  // namespace vb
