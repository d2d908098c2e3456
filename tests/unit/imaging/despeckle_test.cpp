/*
 * Checks that despeckle_bilevel keeps a black pixel only when at least two of its eight neighbours
 * are black, and turns everything else white. The table test paints coordinates onto a white page,
 * runs the filter and reads the black coordinates back. The tests after it compare raw samples,
 * because they deal with in-between values and with images one pixel wide or high.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/despeckle.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using Pixels = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

Image white_with_black(std::uint32_t width, std::uint32_t height, const Pixels& black) {
  Image page = test::grey_page(width, height, 255);
  for (const auto& [x, y] : black) page.row(y)[x] = 0;
  return page;
}

Pixels black_pixels(const Image& page) {
  Pixels black;
  for (std::uint32_t y = 0; y < page.height; ++y) {
    for (std::uint32_t x = 0; x < page.width; ++x) {
      if (page.row(y)[x] == 0) black.emplace_back(x, y);
    }
  }
  return black;
}

TEST(Despeckle, KeepsOnlyPixelsWithTwoBlackNeighbours) {
  struct Case {
    const char* name;
    Pixels black, kept;
  };
  const Case cases[] = {
      {"isolated pixel", {{3, 3}}, {}},
      {"isolated pair", {{3, 3}, {4, 3}}, {}},
      {"diagonal pair", {{3, 3}, {4, 4}}, {}},
      {"row of three", {{2, 3}, {3, 3}, {4, 3}}, {{3, 3}}},
      {"three of a square", {{3, 3}, {4, 3}, {3, 4}}, {{3, 3}, {4, 3}, {3, 4}}},
      {"corner with two neighbours", {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
      {"far corner", {{7, 5}, {6, 5}, {7, 4}}, {{7, 4}, {6, 5}, {7, 5}}},
      {"edge pixel with one neighbour", {{0, 3}, {1, 3}}, {}},
  };
  for (const auto& c : cases) {
    const Image page = white_with_black(8, 6, c.black);
    const Image cleaned = despeckle_bilevel(page);
    Pixels want = c.kept;
    // black_pixels lists row by row, while a pair compares x first; swapping the members puts (7,
    // 4) before (6, 5), as the scan does.
    std::ranges::sort(want, [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    EXPECT_EQ(black_pixels(cleaned), want) << c.name;
    // Reading the page again after the call shows that the filter left its argument alone.
    EXPECT_EQ(black_pixels(page), [&] {
      Pixels all = c.black;
      std::ranges::sort(all, [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
      return all;
    }()) << "input untouched: " << c.name;
  }
}

TEST(Despeckle, NonZeroSamplesBecomeWhite) {
  Image page = test::grey_page(3, 1, 0);
  page.pixels = {0, 7, 254};
  // 7 and 254 do not count as black, so the 0 beside them has no black neighbour and goes too.
  EXPECT_EQ(despeckle_bilevel(page).pixels, (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST(Despeckle, OnePixelImages) {
  EXPECT_EQ(despeckle_bilevel(test::grey_page(1, 1, 0)).pixels, std::vector<std::uint8_t>{255});
  // The middle pixel has a black neighbour above and below; each end has only one.
  EXPECT_EQ(despeckle_bilevel(test::grey_page(1, 3, 0)).pixels, (std::vector<std::uint8_t>{255, 0, 255}));
}

}  // namespace
}  // namespace vb
