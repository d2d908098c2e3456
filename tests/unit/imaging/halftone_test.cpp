#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/halftone.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::at;
using test::grey_page;

std::size_t white_count(const Image& image) { return std::ranges::count(image.pixels, 255); }

TEST(OrderedHalftone, UniformMidGreyIsHalfWhite) {
  const Image page = dither_page(grey_page(64, 48, 128), true);
  EXPECT_EQ(white_count(page), 64u * 48u / 2);
  // White exactly where the matrix entry is 7 or less.
  constexpr int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      EXPECT_EQ(at(page, x, y), matrix[y % 4][x % 4] <= 7 ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(OrderedHalftone, ThresholdsRunFrom8To248) {
  EXPECT_EQ(white_count(dither_page(grey_page(8, 8, 8), true)), 0u);
  EXPECT_EQ(white_count(dither_page(grey_page(8, 8, 9), true)), 4u);  // the cells of entry 0
  EXPECT_EQ(white_count(dither_page(grey_page(8, 8, 248), true)), 60u);
  EXPECT_EQ(white_count(dither_page(grey_page(8, 8, 249), true)), 64u);
}

TEST(ErrorDiffusion, FirstPixelDecidesAtHalfway) {
  EXPECT_EQ(at(dither_page(grey_page(5, 5, 128), false), 0, 0), 255);
  EXPECT_EQ(at(dither_page(grey_page(5, 5, 127), false), 0, 0), 0);
}

TEST(ErrorDiffusion, OnlyTheShareBelowReachesTheNextRowOfANarrowPage) {
  Image column = grey_page(1, 2, 0);
  column.pixels = {100, 90};
  // 90 + 100 × 5/16 = 121.25 stays black; any further share would push it past 127.5.
  EXPECT_EQ(dither_page(column, false).pixels, (std::vector<std::uint8_t>{0, 0}));
  column.pixels = {100, 97};  // 128.25
  EXPECT_EQ(dither_page(column, false).pixels, (std::vector<std::uint8_t>{0, 255}));
}

TEST(ErrorDiffusion, SpreadsTheErrorFloydSteinbergWise) {
  Image page = grey_page(3, 2, 0);
  page.pixels = {100, 60, 0, 60, 70, 40};
  // Worked by hand: row 0 stays black (100, 103.75, 45.39); its errors lift
  // (0,1) to 110.70 and (1,1) to 117.18; (0,1) turns black and passes
  // 110.70 × 7/16 on, so (1,1) reaches 165.6 and turns white, whose negative
  // error keeps (2,1) black.
  EXPECT_EQ(dither_page(page, false).pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 0}));
  page.pixels = {200, 200, 200, 100, 100, 100};
  // Row 0 is white throughout with negative errors pulling row 1 down.
  EXPECT_EQ(dither_page(page, false).pixels, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
}

TEST(ErrorDiffusion, KeepsTheMeanTone) {
  const Image page = dither_page(grey_page(64, 64, 64), false);
  const double share = static_cast<double>(white_count(page)) / page.pixels.size();
  EXPECT_NEAR(share, 64.0 / 255.0, 0.02);
}

}  // namespace
}  // namespace vb
