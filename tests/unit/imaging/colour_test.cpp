/*
 * Checks the measured share of coloured pixels and the extraction of a single channel on flat
 * pages whose results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "imaging/colour.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::at;
using test::grey_page;
using test::rgb_page;

TEST(ColourFraction, CountsSpreadsAboveForty) {
  // The spread is the largest channel minus the smallest: 200 - 160 = 40 does not count, 200 - 159
  // = 41 does.
  EXPECT_EQ(color_fraction(rgb_page(300, 200, 200, 160, 200)), 0.0f);
  EXPECT_EQ(color_fraction(rgb_page(300, 200, 200, 159, 200)), 1.0f);
  EXPECT_EQ(color_fraction(grey_page(300, 200, 0)), 0.0f);
  // A quarter of a 600 × 400 page (copied without resampling) is coloured.
  Image page = rgb_page(600, 400, 128, 128, 128);
  test::fill_rect(page, 0, 0, 300, 200, 0);
  for (std::uint32_t y = 0; y < 200; ++y) {
    // Red over black is a spread of 255 in 300 × 200 of 600 × 400 pixels, exactly 0.25.
    for (std::uint32_t x = 0; x < 300; ++x) page.row(y)[3 * x] = 255;
  }
  EXPECT_EQ(color_fraction(page), 0.25f);
}

TEST(Dropout, ExtractsOneChannel) {
  const Image page = rgb_page(4, 3, 10, 20, 30);
  for (unsigned channel = 0; channel < 3; ++channel) {
    const Image grey = extract_channel(page, channel);
    EXPECT_EQ(grey.format, PixelFormat::grey8);
    EXPECT_EQ(grey.width, 4u);
    EXPECT_EQ(grey.height, 3u);
    EXPECT_EQ(grey.pixels, std::vector<std::uint8_t>(12, static_cast<std::uint8_t>(10 * (channel + 1))));
  }
  // A grey page has no channel 1, so its samples come back unchanged.
  EXPECT_EQ(extract_channel(grey_page(2, 2, 99), 1).pixels, std::vector<std::uint8_t>(4, 99));
}

}  // namespace
}  // namespace vb
