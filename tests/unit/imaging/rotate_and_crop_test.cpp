/*
 * Compares the combined turn-and-crop call with the separate rotate and crop functions, which act
 * as the reference. The turn is reduced and applied first, then the crop fractions are taken from
 * the size of the turned page. Expected boxes are given in pixels or worked out with the same
 * truncation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image_fixtures.hpp"
#include "imaging/rotate_and_crop.hpp"
#include "imaging/transform.hpp"

namespace {

using vb::Crop;
using vb::Image;
using vb::PixelFormat;

TEST(RotateAndCrop, ReducesTheRotationFirst) {
  const Image page = vb::test::make_distinct(7, 4, PixelFormat::rgb8);
  const Image quarter = vb::rotate270(page);
  // Whole turns drop out: 630 - 360 and -450 + 720 both leave 270.
  for (const int rot : {-90, 270, 630, -450}) {
    EXPECT_EQ(vb::rotate_and_crop(page, rot, std::nullopt).pixels, quarter.pixels) << rot;
  }
  // Angles that are no multiple of 90 leave the page as it is. The two integer limits leave
  // remainders of -128 and 127, and INT32_MIN cannot be negated in an int.
  for (const int rot : {0, 45, 360, -360, 89, 271, INT32_MIN, INT32_MAX}) {
    const Image same = vb::rotate_and_crop(page, rot, std::nullopt);
    EXPECT_EQ(same.width, 7u) << rot;
    EXPECT_EQ(same.pixels, page.pixels) << rot;
  }
  EXPECT_EQ(vb::normalise_rotation(450), 90);
  EXPECT_EQ(vb::normalise_rotation(-90), 270);
  EXPECT_EQ(vb::normalise_rotation(-720), 0);
}

TEST(RotateAndCrop, CropsFractionsOfTheTurnedPage) {
  const Image page = vb::test::make_distinct(101, 50, PixelFormat::rgb8);
  const float nan = std::nanf("");
  struct Case {
    Crop crop;
    std::uint32_t x, y, w, h;
  };
  // A crop is x, y, width and height as fractions, cut down to whole pixels: 0.5 × 101 = 50.5
  // starts at 50, and the width of 2 is limited to the 51 columns left. A start of 1 moves back to
  // the last pixel, and a size below one pixel becomes 1.
  for (const Case& c : {
           Case{{0.5f, 0, 2, 1}, 50, 0, 51, 50},         // columns 50 to 100
           Case{{1, 1, 0, 0}, 100, 49, 1, 1},            // the bottom-right pixel
           Case{{0, 0, 1, 1}, 0, 0, 101, 50},            // the whole page
           Case{{nan, nan, 1, 1}, 0, 0, 101, 50},        // NaN counts as 0
           Case{{0.25f, 0.5f, nan, nan}, 25, 25, 1, 1},  // ... also for the size
           Case{{-3, -0.1f, 0.1f, 0.5f}, 0, 0, 10, 25},  // negative fractions count as 0
           Case{{0.999f, 0, 0.5f, 0.001f}, 100, 0, 1, 1},
       }) {
    const Image out = vb::rotate_and_crop(page, 0, c.crop);
    EXPECT_EQ(out.pixels, vb::crop(page, c.x, c.y, c.w, c.h).pixels)
        << c.crop[0] << "," << c.crop[1] << "," << c.crop[2] << "," << c.crop[3];
    EXPECT_EQ(out.width, c.w);
    EXPECT_EQ(out.height, c.h);
  }
  // The fractions apply to the page after turning: 50 wide, 101 high.
  const Image turned = vb::rotate_and_crop(page, 90, Crop{0, 0.5f, 1, 1});
  EXPECT_EQ(turned.width, 50u);
  EXPECT_EQ(turned.height, 51u);
  EXPECT_EQ(turned.pixels, vb::crop(vb::rotate90(page), 0, 50, 50, 51).pixels);
  // Every turn with an off-centre crop equals turning first and cutting after.
  const Crop off_centre{0.1f, 0.2f, 0.3f, 0.6f};
  struct Turn {
    int rot;
    Image (*turn)(const Image&);
  };
  for (const Turn t : {Turn{90, vb::rotate90}, Turn{180, vb::rotate180}, Turn{270, vb::rotate270}}) {
    const Image whole = t.turn(page);
    // At 90 degrees the page is 50x101, so the box is x 5, y 20, 15 wide and 60 high.
    const auto x = static_cast<std::uint32_t>(0.1f * whole.width);
    const auto y = static_cast<std::uint32_t>(0.2f * whole.height);
    const auto w = static_cast<std::uint32_t>(0.3f * whole.width);
    const auto h = static_cast<std::uint32_t>(0.6f * whole.height);
    const Image out = vb::rotate_and_crop(page, t.rot, off_centre);
    EXPECT_EQ(out.width, w) << t.rot;
    EXPECT_EQ(out.height, h) << t.rot;
    EXPECT_EQ(out.pixels, vb::crop(whole, x, y, w, h).pixels) << t.rot;
    // The last pixel of the turned page comes from a different source corner for each angle, which
    // exposes a crop mapped back wrongly.
    EXPECT_EQ(vb::rotate_and_crop(page, t.rot, Crop{1, 1, 0, 0}).pixels,
              vb::crop(whole, whole.width - 1, whole.height - 1, 1, 1).pixels)
        << t.rot;
  }
}

TEST(RotateAndCrop, MovedPagesComeBackUnchanged) {
  Image page = vb::test::make_distinct(5, 3, PixelFormat::grey8);
  // Copied before the move, as page may not be read for its old pixels afterwards.
  const auto expected = page.pixels;
  const Image out = vb::rotate_and_crop(std::move(page), 45, std::nullopt);
  EXPECT_EQ(out.pixels, expected);
  // A temporary copy is handed over, so out stays intact for the reference turn.
  EXPECT_EQ(vb::rotate_and_crop(Image(out), 180, std::nullopt).pixels, vb::rotate180(out).pixels);
}

}  // namespace
