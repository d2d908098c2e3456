/*
 * Whitens isolated black pixels by counting neighbours in three sliding rows of flags, read from
 * the untouched input while a copy is written, so one removal cannot set off the next.
 */
#include "imaging/despeckle.hpp"

#include <algorithm>
#include <vector>

namespace vb {

namespace {
constexpr int min_black_neighbours = 2;

// A row as 0/1 black flags with one white pixel of padding at each end, so the
// neighbour count needs no bounds tests.
void load_black_flags(const Image& image, std::int64_t y, std::vector<std::uint8_t>& flags) {
  std::fill(flags.begin(), flags.end(), 0);
  if (y < 0 || y >= image.height) return;
  const std::uint8_t* row = image.row(static_cast<std::uint32_t>(y));
  for (std::uint32_t x = 0; x < image.width; ++x) flags[x + 1] = row[x] == 0;
}
}  // namespace

Image despeckle_bilevel(const Image& bilevel) {
  Image result = bilevel;
  if (bilevel.empty()) return result;
  const std::uint32_t width = bilevel.width;
  std::vector<std::uint8_t> above(width + 2), here(width + 2), below(width + 2);
  load_black_flags(bilevel, -1, above);
  load_black_flags(bilevel, 0, here);
  for (std::uint32_t y = 0; y < bilevel.height; ++y) {
    load_black_flags(bilevel, std::int64_t{y} + 1, below);
    std::uint8_t* out = result.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!here[x + 1]) {
        out[x] = 255;
        continue;
      }
      // Two touching pixels alone have one neighbour each, so both go; a 2 × 2 block has three
      // each and stays.
      const int neighbours = above[x] + above[x + 1] + above[x + 2] + here[x] + here[x + 2] + below[x] +
                             below[x + 1] + below[x + 2];
      out[x] = neighbours < min_black_neighbours ? 255 : 0;
    }
    // After both swaps above holds row y and here row y + 1; below holds stale flags, which the
    // next load overwrites.
    std::swap(above, here);
    std::swap(here, below);
  }
  return result;
}

}  // namespace vb
