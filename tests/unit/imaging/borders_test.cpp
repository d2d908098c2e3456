/*
 * Builds small synthetic pages in memory and checks two steps on them: finding black scan borders
 * and painting bands over them. Pages with one dark side go through find_dark_borders, whose Bands
 * list top, left, right and bottom in that order. fill_borders gets its bands directly, so the two
 * steps are tested independently.
 */
#include <gtest/gtest.h>

#include "imaging/borders.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::at;
using test::grey_page;

enum class Side { top, left, right, bottom };

// A light 600 × 800 page with a black band of `width` lines along one side.
Image page_with_dark_side(Side side, std::uint32_t width, bool colour = false) {
  Image page = colour ? test::rgb_page(600, 800, 230, 230, 230) : grey_page(600, 800, 230);
  switch (side) {
    case Side::top: test::fill_rect(page, 0, 0, 600, width, 0); break;
    // The rectangle's end coordinates are exclusive, and width must not exceed the side it is
    // taken from, or 600 - width wraps.
    case Side::left: test::fill_rect(page, 0, 0, width, 800, 0); break;
    case Side::right: test::fill_rect(page, 600 - width, 0, 600, 800, 0); break;
    case Side::bottom: test::fill_rect(page, 0, 800 - width, 600, 800, 0); break;
  }
  return page;
}

TEST(DarkBorders, BandsCoverTheRunAndAQuarterMore) {
  struct Case {
    Side side;
    std::uint32_t width, limit;
    Bands want;
  };
  // A run of n dark lines gives n + n / 4 + 2 in whole numbers: 5 gives 5 + 1 + 2 = 8, and 59
  // gives 59 + 14 + 2 = 75. A run equal to the limit still counts; one line more gives no band.
  const Case cases[] = {
      {Side::top, 5, 59, {8, 0, 0, 0}},      {Side::top, 60, 59, {0, 0, 0, 0}},
      {Side::top, 59, 59, {75, 0, 0, 0}},    {Side::top, 0, 59, {0, 0, 0, 0}},
      {Side::left, 5, 59, {0, 8, 0, 0}},     {Side::right, 12, 59, {0, 0, 17, 0}},
      {Side::bottom, 1, 59, {0, 0, 0, 3}},   {Side::bottom, 20, 10, {0, 0, 0, 0}},
      {Side::left, 40, 4294967295u, {0, 52, 0, 0}},
  };
  for (const auto& c : cases) {
    for (const bool colour : {false, true}) {
      EXPECT_EQ(find_dark_borders(page_with_dark_side(c.side, c.width, colour), c.limit), c.want)
          << "side " << int(c.side) << " width " << c.width << " limit " << c.limit << " colour " << colour;
    }
  }
}

TEST(DarkBorders, DarkPagesAndEveryFourthSampleDecide) {
  EXPECT_EQ(find_dark_borders(grey_page(600, 800, 39), 59), Bands{});
  // A line is dark by the mean of every fourth pixel: light pixels in between do not count.
  Image page = grey_page(600, 800, 230);
  for (std::uint32_t x = 0; x < 600; x += 4) page.row(0)[x] = 0;
  EXPECT_EQ(find_dark_borders(page, 59), (Bands{3, 0, 0, 0}));
  page = grey_page(600, 800, 230);
  // The samples at 0, 4, 8 and so on stay at 230, so half the row being black goes unnoticed.
  for (std::uint32_t x = 1; x < 600; x += 2) page.row(0)[x] = 0;
  EXPECT_EQ(find_dark_borders(page, 59), Bands{});
}

TEST(FillBorders, PaintsEachBand) {
  const Image page = fill_borders(grey_page(10, 8, 100), {1, 2, 3, 4}, false);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) {
      // With 10 × 8 pixels, the bottom band of 4 starts at row 8 - 4 = 4 and the right band of 3
      // at column 10 - 3 = 7.
      const bool painted = y < 1 || y >= 4 || x < 2 || x >= 7;
      EXPECT_EQ(at(page, x, y), painted ? 255 : 100) << x << "," << y;
    }
  }
  const Image black = fill_borders(test::rgb_page(10, 8, 1, 2, 3), {0, 0, 1, 0}, true);
  EXPECT_EQ(black.format, PixelFormat::rgb8);
  for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(at(black, 9, 5, c), 0);
  EXPECT_EQ(at(black, 8, 5, 2), 3);
}

TEST(FillBorders, WideBandsCoverThePageAndZeroBandsNothing) {
  // Each band reaches or exceeds its side; the largest 32-bit value would wrap in careless
  // unsigned arithmetic.
  const Bands wide_bands[] = {{8, 0, 0, 0}, {0, 11, 0, 0}, {0, 0, 4294967295u, 0}, {0, 0, 0, 9}};
  for (const auto& bands : wide_bands) {
    EXPECT_EQ(fill_borders(grey_page(10, 8, 100), bands, true).pixels, std::vector<std::uint8_t>(80, 0));
  }
  const Image page = test::make_pattern(10, 8, PixelFormat::grey8, [](auto x, auto y, unsigned) { return static_cast<std::uint8_t>(x + 10 * y); });
  EXPECT_EQ(fill_borders(page, {}, true).pixels, page.pixels);
}

}  // namespace
}  // namespace vb
