/*
 * Pins the layout of two joined pages: the left one starts at column 0, the right one follows
 * directly, and white fills the space under the shorter one, whichever side it is on.
 */
#include <gtest/gtest.h>

#include "imaging/join.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::at;

TEST(JoinSideBySide, PlacesBothAtTheTopOnWhite) {
  const Image left = test::make_distinct(100, 50, PixelFormat::rgb8);
  const Image right = test::grey_page(60, 80, 77);
  const Image joined = join_side_by_side(left, right);
  ASSERT_EQ(joined.width, 160u);
  ASSERT_EQ(joined.height, 80u);
  EXPECT_EQ(joined.format, PixelFormat::rgb8);
  for (std::uint32_t y = 0; y < 80; ++y) {
    for (std::uint32_t x = 0; x < 160; ++x) {
      for (unsigned c = 0; c < 3; ++c) {
        // The grey page's 77 must show in all three channels, because joining it with a colour
        // page gives rgb8.
        const std::uint8_t want = x >= 100 ? 77 : y < 50 ? at(left, x, y, c) : 255;
        ASSERT_EQ(at(joined, x, y, c), want) << x << "," << y << "," << c;
      }
    }
  }
  // The other way round the white area is below the right-hand page.
  const Image swapped = join_side_by_side(right, left);
  EXPECT_EQ(swapped.width, 160u);
  EXPECT_EQ(at(swapped, 159, 79, 1), 255);
  // Column 60 is now the colour page's first.
  EXPECT_EQ(at(swapped, 60, 0, 2), at(left, 0, 0, 2));
}

}  // namespace
}  // namespace vb
