/*
 * Prepares images for the second barcode pass: it turns grey into black and white by local
 * thresholds, finds the centres of Aztec bull's-eyes, and cuts out windows with white margins. The
 * binarised image, 0 for black and 255 for white, is the input for both later steps. A bull's-eye
 * is first sought along a row and then confirmed down the column through its centre, both times by
 * the same run-width test. The centres and module sizes found tell the caller where to cut and how
 * far to reach.
 */
#include "imaging/barcode_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vb {
namespace {

// Side in pixels of the squares whose mean, lowest and highest sample are gathered for the
// thresholds.
constexpr std::uint32_t block = 8;
// Neighbourhoods whose samples differ by less than this hold no symbol edge.
constexpr int min_contrast = 24;
// Runs through the centre of the compact bull's-eye (four rings around a
// black centre); the full-range one holds the same nine in its middle.
constexpr int bullseye_runs = 9;

// An unbroken stretch of one colour along a row or a column; start is the pixel index there.
struct Run {
  std::int32_t start;
  std::int32_t length;
  bool black;
};

// The seven inner runs must be of one width; the two outer ones are the
// outermost black ring, which may merge with black modules next to it.
bool equal_widths(const Run* runs, float& module) {
  float sum = 0;
  for (int i = 1; i < bullseye_runs - 1; ++i) sum += static_cast<float>(runs[i].length);
  const float mean = sum / (bullseye_runs - 2);
  if (mean < 1.5f) return false;
  // Half a module either way, but at least one pixel, which matters for means below 2. Inner runs
  // of 4, 4, 4, 5, 4, 4, 4 have a mean of 4.14 and may lie between 2.07 and 6.21.
  const float tolerance = std::max(mean * 0.5f, 1.0f);
  for (int i = 1; i < bullseye_runs - 1; ++i) {
    if (std::abs(static_cast<float>(runs[i].length) - mean) > tolerance) return false;
  }
  // Only too short an outer run rejects; there is no upper bound, because of the merging.
  if (static_cast<float>(runs[0].length) < mean - tolerance) return false;
  if (static_cast<float>(runs[bullseye_runs - 1].length) < mean - tolerance) return false;
  module = mean;
  return true;
}

// The runs of column x from y outwards: the run holding y and four more on
// each side; false when the column ends first.
bool column_runs(const Image& bits, std::int32_t x, std::int32_t y, std::array<Run, bullseye_runs>& runs) {
  const auto at = [&](std::int32_t row) { return bits.row(static_cast<std::uint32_t>(row))[x] == 0; };
  const auto height = static_cast<std::int32_t>(bits.height);
  const bool centre = at(y);
  std::int32_t top = y, bottom = y;
  while (top > 0 && at(top - 1) == centre) --top;
  while (bottom + 1 < height && at(bottom + 1) == centre) ++bottom;
  // The run holding y takes the middle slot, so callers can test its colour and centre at index 4.
  runs[4] = {top, bottom - top + 1, centre};
  std::int32_t edge = top;
  for (int i = 3; i >= 0; --i) {
    // Going up, edge is the first row of the run below; at row 0 no further run can follow.
    if (edge == 0) return false;
    const bool colour = at(edge - 1);
    std::int32_t start = edge - 1;
    while (start > 0 && at(start - 1) == colour) --start;
    runs[static_cast<std::size_t>(i)] = {start, edge - start, colour};
    edge = start;
  }
  edge = bottom + 1;
  for (std::size_t i = 5; i < bullseye_runs; ++i) {
    if (edge >= height) return false;
    const bool colour = at(edge);
    std::int32_t end = edge;
    while (end + 1 < height && at(end + 1) == colour) ++end;
    runs[i] = {edge, end - edge + 1, colour};
    edge = end + 1;
  }
  return true;
}

}  // namespace

// Works in two passes, since a block's threshold needs the figures of blocks after it. Pixels
// start out white and are only ever turned black.
Image binarise_locally(const Image& grey) {
  Image bits = make_image(grey.width, grey.height, PixelFormat::grey8, 255).value();
  // Rounded up, so a partial block covers the remainder: 20 pixels give three blocks, the last 4
  // wide. No block is empty, which keeps the division by count valid.
  const std::uint32_t blocks_x = (grey.width + block - 1) / block;
  const std::uint32_t blocks_y = (grey.height + block - 1) / block;
  std::vector<int> mean(static_cast<std::size_t>(blocks_x) * blocks_y), low(mean.size()), high(mean.size());
  for (std::uint32_t by = 0; by < blocks_y; ++by) {
    for (std::uint32_t bx = 0; bx < blocks_x; ++bx) {
      int sum = 0, count = 0, lowest = 255, highest = 0;
      for (std::uint32_t y = by * block; y < std::min(grey.height, (by + 1) * block); ++y) {
        const std::uint8_t* row = grey.row(y);
        for (std::uint32_t x = bx * block; x < std::min(grey.width, (bx + 1) * block); ++x) {
          sum += row[x], ++count;
          lowest = std::min<int>(lowest, row[x]);
          highest = std::max<int>(highest, row[x]);
        }
      }
      const std::size_t i = static_cast<std::size_t>(by) * blocks_x + bx;
      mean[i] = sum / count, low[i] = lowest, high[i] = highest;
    }
  }
  for (std::uint32_t by = 0; by < blocks_y; ++by) {
    for (std::uint32_t bx = 0; bx < blocks_x; ++bx) {
      int sum = 0, count = 0, lowest = 255, highest = 0;
      // Up to 5 x 5 blocks, fewer at the borders; testing before subtracting keeps the unsigned
      // index from wrapping.
      for (std::uint32_t ny = by < 2 ? 0 : by - 2; ny <= std::min(blocks_y - 1, by + 2); ++ny) {
        for (std::uint32_t nx = bx < 2 ? 0 : bx - 2; nx <= std::min(blocks_x - 1, bx + 2); ++nx) {
          const std::size_t i = static_cast<std::size_t>(ny) * blocks_x + nx;
          sum += mean[i], ++count;
          lowest = std::min(lowest, low[i]);
          highest = std::max(highest, high[i]);
        }
      }
      // Flat areas stay white whatever their brightness, so the inside of a large solid black area
      // turns white too.
      if (highest - lowest < min_contrast) continue;
      const int threshold = sum / count;
      for (std::uint32_t y = by * block; y < std::min(grey.height, (by + 1) * block); ++y) {
        const std::uint8_t* in = grey.row(y);
        std::uint8_t* out = bits.row(y);
        for (std::uint32_t x = bx * block; x < std::min(grey.width, (bx + 1) * block); ++x) {
          if (in[x] < threshold) out[x] = 0;
        }
      }
    }
  }
  return bits;
}

// Each row is split into runs, and each group of nine that starts black is tested, which makes its
// middle run black as well.
std::vector<BullseyeCandidate> find_bullseyes(const Image& bits, std::size_t limit) {
  std::vector<BullseyeCandidate> found;
  std::vector<Run> runs;
  for (std::uint32_t y = 0; y < bits.height && found.size() < limit; ++y) {
    const std::uint8_t* row = bits.row(y);
    runs.clear();
    for (std::uint32_t x = 0; x < bits.width;) {
      std::uint32_t end = x;
      while (end < bits.width && row[end] == row[x]) ++end;
      runs.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(end - x), row[x] == 0});
      x = end;
    }
    // Adding on the left avoids an unsigned underflow when the row has fewer than nine runs.
    for (std::size_t i = 0; i + bullseye_runs <= runs.size() && found.size() < limit; ++i) {
      if (!runs[i].black) continue;
      float across = 0;
      if (!equal_widths(&runs[i], across)) continue;
      const Run& middle = runs[i + 4];
      const std::int32_t cx = middle.start + middle.length / 2;
      std::array<Run, bullseye_runs> column{};
      // A row pattern alone could be plain bars, so the column through the middle must show the
      // same rings around black.
      if (!column_runs(bits, cx, static_cast<std::int32_t>(y), column) || !column[4].black) continue;
      float down = 0;
      // Modules of 4 and 6 pixels pass (2 against 3 allowed), 4 and 9 do not (5 against 4.5).
      if (!equal_widths(column.data(), down) || std::abs(down - across) > std::max(across, down) * 0.5f) continue;
      // The centre row comes from the column, not from y, so different rows through one bull's-eye
      // agree on it.
      const std::int32_t cy = column[4].start + column[4].length / 2;
      const float module = (across + down) * 0.5f;
      // Neighbouring rows find the same bull's-eye again; anything within four modules of a known
      // centre is dropped, so repeats do not use up the limit.
      const bool known = std::any_of(found.begin(), found.end(), [&](const BullseyeCandidate& c) {
        return std::abs(c.x - cx) <= 4 * module && std::abs(c.y - cy) <= 4 * module;
      });
      if (!known) found.push_back({cx, cy, module});
    }
  }
  return found;
}

// The window may lie partly or wholly outside the image; what is not covered stays white. Signed
// 64-bit positions allow negative corners.
Image padded_window(const Image& bits, std::int64_t left, std::int64_t top, std::uint32_t width, std::uint32_t height) {
  Image window = make_image(width, height, PixelFormat::grey8, 255).value();
  const std::int64_t x0 = std::max<std::int64_t>(left, 0);
  const std::int64_t x1 = std::min<std::int64_t>(left + width, bits.width);
  if (x0 >= x1) return window;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::int64_t source = top + y;
    if (source < 0 || source >= bits.height) continue;
    const std::uint8_t* from = bits.row(static_cast<std::uint32_t>(source));
    // Shifted by the part cut off on the left: with left -60 and width 121, image columns 0 to 60
    // land in window columns 60 to 120.
    std::copy(from + x0, from + x1, window.row(y) + (x0 - left));
  }
  return window;
}

}  // namespace vb
