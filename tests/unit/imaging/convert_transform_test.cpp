/*
 * Checks grey and colour conversion, quarter turns and cropping by comparing each result pixel
 * with the source pixel it should come from. The turn and crop tests are parameterised and run
 * once for each pixel layout, because both must move whole pixels and not single bytes.
 */
#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "imaging/convert.hpp"
#include "imaging/transform.hpp"

namespace {

using vb::Image;
using vb::PixelFormat;
using vb::test::at;

TEST(ToGrey, WeightsTheChannels) {
  struct Case {
    std::uint8_t r, g, b, grey;
  };
  // 0.2126, 0.7152 and 0.0722 of 255, rounded: 54.2, 182.4, 18.4.
  for (const Case c : {Case{255, 0, 0, 54}, Case{0, 255, 0, 182}, Case{0, 0, 255, 18}, Case{255, 255, 255, 255},
                       Case{0, 0, 0, 0}, Case{100, 100, 100, 100}, Case{10, 200, 30, 147}}) {
    const Image rgb = vb::test::make_pattern(3, 2, PixelFormat::rgb8, [&](auto, auto, unsigned ch) {
      return ch == 0 ? c.r : ch == 1 ? c.g : c.b;
    });
    const Image grey = vb::to_grey(rgb);
    ASSERT_EQ(grey.format, PixelFormat::grey8);
    ASSERT_EQ(grey.pixels.size(), 6u);
    for (std::uint8_t v : grey.pixels) EXPECT_EQ(v, c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(ToGrey, GreyStaysAndRgbRepeats) {
  const Image grey = vb::test::make_distinct(5, 3, PixelFormat::grey8);
  EXPECT_EQ(vb::to_grey(grey).pixels, grey.pixels);
  const Image rgb = vb::to_rgb(grey);
  ASSERT_EQ(rgb.format, PixelFormat::rgb8);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(at(rgb, x, y, c), at(grey, x, y));
    }
  }
  EXPECT_EQ(vb::to_grey(rgb).pixels, grey.pixels);
}

class QuarterTurns : public testing::TestWithParam<PixelFormat> {};

TEST_P(QuarterTurns, MovePixelsClockwise) {
  // Wider than one tile in both directions, so the tiled walk's edges are crossed.
  const Image image = vb::test::make_distinct(70, 131, GetParam());
  const Image r90 = vb::rotate90(image);
  const Image r180 = vb::rotate180(image);
  const Image r270 = vb::rotate270(image);
  // The sizes are asserted before the loops, which index the turned images by them.
  ASSERT_EQ(r90.width, 131u);
  ASSERT_EQ(r90.height, 70u);
  ASSERT_EQ(r180.width, 70u);
  ASSERT_EQ(r270.width, 131u);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      for (unsigned c = 0; c < image.channels(); ++c) {
        const auto v = at(image, x, y, c);
        // Clockwise, the top left pixel (0, 0) goes to (130, 0), the top right corner. The turn by
        // 270 degrees sends it to (0, 69), the bottom left.
        ASSERT_EQ(at(r90, image.height - 1 - y, x, c), v);
        ASSERT_EQ(at(r180, image.width - 1 - x, image.height - 1 - y, c), v);
        ASSERT_EQ(at(r270, y, image.width - 1 - x, c), v);
      }
    }
  }
  // Composing turns also checks them against each other: two quarter turns equal a half turn, and
  // 90 then 270 restores the page.
  EXPECT_EQ(vb::rotate90(vb::rotate90(image)).pixels, r180.pixels);
  EXPECT_EQ(vb::rotate270(r90).pixels, image.pixels);
}

TEST_P(QuarterTurns, CropCopiesTheRectangleAndStaysInside) {
  const Image image = vb::test::make_distinct(9, 7, GetParam());
  const Image part = vb::crop(image, 2, 3, 4, 2);
  ASSERT_EQ(part.width, 4u);
  ASSERT_EQ(part.height, 2u);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      for (unsigned c = 0; c < image.channels(); ++c) EXPECT_EQ(at(part, x, y, c), at(image, x + 2, y + 3, c));
    }
  }
  // From (7, 5) a 9 × 7 image has only 2 columns and 2 rows left, so the size is cut to 2 × 2 and
  // its last pixel is (8, 6).
  const Image clipped = vb::crop(image, 7, 5, 100, 100);
  EXPECT_EQ(clipped.width, 2u);
  EXPECT_EQ(clipped.height, 2u);
  EXPECT_EQ(at(clipped, 1, 1), at(image, 8, 6));
  // A start beyond the image gives an empty result instead of reading outside the pixels.
  const Image outside = vb::crop(image, 50, 50, 3, 3);
  EXPECT_TRUE(outside.empty());
  EXPECT_TRUE(outside.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, QuarterTurns, testing::Values(PixelFormat::grey8, PixelFormat::rgb8));

}  // namespace
