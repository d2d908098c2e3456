#include "imaging/borders.hpp"

#include <algorithm>
#include <cstring>

#include "imaging/convert.hpp"
#include "imaging/tone_statistics.hpp"
#include "imaging/transform.hpp"

namespace vb {

namespace {
constexpr std::uint32_t statistics_edge = 400;
// A line is dark when its mean lies this far below the page's median.
constexpr int darkness = 40;
// Lines are sampled at every fourth pixel: the borders are wide, even bands.
constexpr std::uint32_t sample_step = 4;

std::uint32_t samples_per(std::uint32_t length) { return (length + sample_step - 1) / sample_step; }

// Mean of row `y` of a grey image over every fourth pixel.
std::uint64_t row_mean(const Image& grey, std::uint32_t y) {
  const std::uint8_t* row = grey.row(y);
  std::uint64_t sum = 0;
  for (std::uint32_t x = 0; x < grey.width; x += sample_step) sum += row[x];
  return sum / samples_per(grey.width);
}

// Mean of column `x` of a grey image over every fourth row.
std::uint64_t column_mean(const Image& grey, std::uint32_t x) {
  std::uint64_t sum = 0;
  for (std::uint32_t y = 0; y < grey.height; y += sample_step) sum += grey.row(y)[x];
  return sum / samples_per(grey.height);
}

// Number of dark lines before the first line that is not dark, over the lines
// that `mean_of(i)` gives for i = 0..count-1.
template <class MeanOf>
std::uint32_t dark_run(std::uint32_t count, std::uint64_t level, MeanOf mean_of) {
  std::uint32_t run = 0;
  while (run < count && mean_of(run) < level) ++run;
  return run;
}

std::uint32_t band_of(std::uint32_t run, std::uint32_t limit, std::uint32_t size) {
  if (run < 1 || run > limit) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{run} + run / 4 + 2, size));
}
}  // namespace

Bands find_dark_borders(const Image& page, std::uint32_t limit) {
  if (page.empty()) return {};
  const std::uint32_t width = page.width, height = page.height;
  const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(height, std::uint64_t{limit} + 1));
  const auto columns = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, std::uint64_t{limit} + 1));
  // Only the strips along the sides are read, so only they are made grey.
  const Image top = to_grey(crop(page, 0, 0, width, rows));
  const Image bottom = to_grey(crop(page, 0, height - rows, width, rows));
  const Image left = to_grey(crop(page, 0, 0, columns, height));
  const Image right = to_grey(crop(page, width - columns, 0, columns, height));

  // The level never exceeds 255 - darkness, so a side whose edge line is at
  // least that light has no dark run whatever the page's median; when no side
  // can have one, the page's fitted copy is not needed at all.
  constexpr std::uint64_t highest_level = 255 - darkness;
  if (row_mean(top, 0) >= highest_level && row_mean(bottom, rows - 1) >= highest_level &&
      column_mean(left, 0) >= highest_level && column_mean(right, columns - 1) >= highest_level) {
    return {};
  }
  const int middle = median(grey_histogram(to_grey(fitted_copy(page, statistics_edge))));
  const std::uint64_t level = middle < darkness ? 0 : static_cast<std::uint64_t>(middle - darkness);
  if (level == 0) return {};

  Bands bands;
  bands.top = band_of(dark_run(rows, level, [&](std::uint32_t i) { return row_mean(top, i); }), limit, height);
  bands.left = band_of(dark_run(columns, level, [&](std::uint32_t i) { return column_mean(left, i); }), limit, width);
  bands.right = band_of(dark_run(columns, level, [&](std::uint32_t i) { return column_mean(right, columns - 1 - i); }),
                        limit, width);
  bands.bottom =
      band_of(dark_run(rows, level, [&](std::uint32_t i) { return row_mean(bottom, rows - 1 - i); }), limit, height);
  return bands;
}

Image fill_borders(Image page, const Bands& bands, bool black) {
  const std::uint8_t value = black ? 0 : 255;
  const std::uint32_t width = page.width, height = page.height;
  const unsigned channels = page.channels();
  const std::uint32_t left = std::min(bands.left, width);
  const std::uint32_t right_start = width - std::min(bands.right, width);
  const std::uint32_t bottom_start = height - std::min(bands.bottom, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = page.row(y);
    if (y < bands.top || y >= bottom_start) {
      std::memset(row, value, page.stride());
      continue;
    }
    if (left > 0) std::memset(row, value, std::size_t{left} * channels);
    if (right_start < width)
      std::memset(row + std::size_t{right_start} * channels, value, std::size_t{width - right_start} * channels);
  }
  return page;
}

}  // namespace vb
