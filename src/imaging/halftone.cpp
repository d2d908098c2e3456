#include "imaging/halftone.hpp"

#include <array>
#include <vector>

namespace vb {

namespace {

constexpr std::array<std::array<int, 4>, 4> bayer_matrix{{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

void dither_ordered(Image& grey) {
  // One table per matrix cell: 256 entries saying what each sample becomes there.
  std::array<std::array<std::array<std::uint8_t, 256>, 4>, 4> cells{};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int level = bayer_matrix[y][x] * 16 + 8;
      for (int v = 0; v < 256; ++v) cells[y][x][v] = v > level ? 255 : 0;
    }
  }
  for (std::uint32_t y = 0; y < grey.height; ++y) {
    std::uint8_t* row = grey.row(y);
    const auto& cell_row = cells[y % 4];
    for (std::uint32_t x = 0; x < grey.width; ++x) row[x] = cell_row[x % 4][row[x]];
  }
}

// The page's single-precision values are kept only for the current and the next
// row: every value receives its shares in the same order as in a whole-page
// copy, so the result is the same.
void dither_error_diffusion(Image& grey) {
  const std::uint32_t width = grey.width;
  std::vector<float> current(width), next(width);
  for (std::uint32_t x = 0; x < width; ++x) current[x] = grey.row(0)[x];
  for (std::uint32_t y = 0; y < grey.height; ++y) {
    const bool has_next = y + 1 < grey.height;
    if (has_next) {
      const std::uint8_t* below = grey.row(y + 1);
      for (std::uint32_t x = 0; x < width; ++x) next[x] = below[x];
    }
    std::uint8_t* row = grey.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const float value = current[x];
      const float chosen = value > 127.5f ? 255.0f : 0.0f;
      row[x] = chosen > 0 ? 255 : 0;
      const float error = value - chosen;
      if (x + 1 < width) current[x + 1] += error * 7.0f / 16.0f;
      if (has_next) {
        if (x > 0) next[x - 1] += error * 3.0f / 16.0f;
        next[x] += error * 5.0f / 16.0f;
        if (x + 1 < width) next[x + 1] += error * 1.0f / 16.0f;
      }
    }
    current.swap(next);
  }
}

}  // namespace

Image dither_page(Image grey, bool ordered) {
  if (grey.empty()) return grey;
  if (ordered) {
    dither_ordered(grey);
  } else {
    dither_error_diffusion(grey);
  }
  return grey;
}

}  // namespace vb
