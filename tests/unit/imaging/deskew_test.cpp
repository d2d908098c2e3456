/*
 * Checks skew estimation and straightening on drawn pages of known angle, then the rotation
 * beneath them. skewed_page computes each pixel from is_ink, so no resampling blurs the known
 * angle, and deskew_page must bring the estimate back to about zero. rotate_bilinear is compared
 * first with values worked out by hand and then with reference_rotation, a plain version that must
 * agree byte for byte. The last test holds round_to_sample to the saturating round that the
 * reference uses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/saturate.hpp"
#include "imaging/deskew.hpp"
#include "imaging/sample_rounding.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::at;

// Is the point (x, y) of a straight 1700 × 2200 page ink? Lines of text 12 pixels
// high every 45 pixels, broken into words; ink levels vary a little, as scans do.
bool is_ink(double x, double y) {
  // The margins are tested first, which also keeps the fmod arguments below from being negative; a
  // negative remainder would pass as ink.
  if (x < 200 || x >= 1500 || y < 200 || y >= 2000) return false;
  if (std::fmod(y - 200, 45.0) >= 12) return false;
  return std::fmod(x - 200, 130.0) < 100;
}

// The page turned clockwise by `degrees` about its centre, computed exactly per
// pixel (no resampling), so the skew is known.
Image skewed_page(double degrees, PixelFormat format, std::uint8_t paper = 255) {
  const double theta = degrees * std::numbers::pi / 180.0;
  const double s = std::sin(theta), c = std::cos(theta);
  const double cx = 850, cy = 1100;
  return test::make_pattern(1700, 2200, format, [&](std::uint32_t x, std::uint32_t y, unsigned) {
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    // Turns the pixel centre back onto the straight page and asks there for ink. With y pointing
    // down, a positive angle lowers the right end of each line, which is clockwise.
    const double px = c * dx + s * dy + cx, py = -s * dx + c * dy + cy;
    return is_ink(px, py) ? static_cast<std::uint8_t>((x * 7 + y * 3) % 41) : paper;
  });
}

TEST(Deskew, EstimatesAndRemovesAKnownSkew) {
  for (const double degrees : {2.0, -2.0, 3.5, -4.8}) {
    const Image page = skewed_page(degrees, PixelFormat::grey8);
    EXPECT_NEAR(estimate_skew(page), degrees, 0.1001) << degrees;
    const Image straight = deskew_page(page);
    EXPECT_EQ(straight.format, PixelFormat::grey8);
    EXPECT_EQ(straight.width, page.width);
    EXPECT_EQ(straight.height, page.height);
    // A correction in the wrong direction would double the skew, and this second estimate would
    // show it.
    EXPECT_NEAR(estimate_skew(straight), 0.0, 0.1001) << degrees;
  }
}

TEST(Deskew, StraightPagesStayUntouched) {
  const Image page = skewed_page(0.0, PixelFormat::grey8);
  EXPECT_EQ(estimate_skew(page), 0.0f);
  EXPECT_EQ(deskew_page(page).pixels, page.pixels);
  const Image slight = skewed_page(0.1, PixelFormat::grey8);
  EXPECT_NEAR(estimate_skew(slight), 0.1f, 1e-6);
  // A skew of 0.1 degrees is measured but not corrected, so the pixels stay identical; at 0.2 the
  // page is turned. Together the two cases enclose the bound.
  EXPECT_EQ(deskew_page(slight).pixels, slight.pixels);
  const Image turned = skewed_page(0.2, PixelFormat::grey8);
  EXPECT_NEAR(estimate_skew(turned), 0.2f, 1e-6);
  EXPECT_NE(deskew_page(turned).pixels, turned.pixels);
}

TEST(Deskew, ColourPagesStayColourWithWhiteCorners) {
  const Image page = skewed_page(3.0, PixelFormat::rgb8, 200);
  const Image straight = deskew_page(page);
  EXPECT_EQ(straight.format, PixelFormat::rgb8);
  for (unsigned c = 0; c < 3; ++c) {
    // The paper is 200 and the ink at most 40, so a 255 here can only be the fill for positions
    // outside the page.
    EXPECT_EQ(at(straight, 0, 2199, c), 255);
    EXPECT_EQ(at(straight, 1699, 0, c), 255);
    // This point lies in the left margin at half height, where the turn still reads paper.
    EXPECT_EQ(at(straight, 100, 1100, c), 200);
  }
}

TEST(Deskew, NeedsAHundredDarkPixels) {
  // A 1200 × 900 page is its own 1200-pixel copy. One pixel of 5 puts the
  // automatic threshold at 5, so exactly the dots of 0 are dark.
  for (const std::uint32_t dots : {99u, 150u}) {
    // The dots are 7 pixels apart, the last at x = 100 + 7 × 149 = 1143, so both counts stay on
    // the page. With 99 dots the page must come back unchanged although the line is clearly
    // tilted.
    Image page = test::grey_page(1200, 900, 255);
    page.row(10)[10] = 5;
    for (std::uint32_t i = 0; i < dots; ++i) {
      const std::uint32_t x = 100 + 7 * i;
      page.row(450 + static_cast<std::uint32_t>(x * 0.0524))[x] = 0;  // a 3-degree line
    }
    const bool turned = deskew_page(page).pixels != page.pixels;
    EXPECT_EQ(turned, dots >= 100) << dots;
  }
}

TEST(Deskew, DarkPointsInRowOrder) {
  Image page = test::grey_page(3, 2, 200);
  page.pixels = {10, 200, 99, 100, 5, 255};
  // Dark means strictly below the threshold: 99 is listed and 100 is not. Points come row by row
  // with plain column and row numbers, here (0, 0), (2, 0) and (1, 1).
  const auto points = dark_point_list(page, 100);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].x, 0.0f);
  EXPECT_EQ(points[1].x, 2.0f);
  EXPECT_EQ(points[2].x, 1.0f);
  EXPECT_EQ(points[2].y, 1.0f);
}

TEST(RotateBilinear, ReadsTurnedPositionsWithWhiteOutside) {
  const std::vector<std::uint8_t> row = {10, 20, 30, 40};
  std::vector<std::uint8_t> out(4);
  // Sine 0 and cosine 1 are no turn at all, so every sample must come back exactly.
  rotate_bilinear(row, 1, 4, 1, 0.0f, 1.0f, 2.0f, 0.0f, out);
  EXPECT_EQ(out, row);
  // Half a turn about x = 2: output x reads source 4 - x; x = 0 falls outside.
  rotate_bilinear(row, 1, 4, 1, 0.0f, -1.0f, 2.0f, 0.0f, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 40, 30, 20}));

  // A quarter turn about (0.5, 0.75): (0, 0) reads (-0.25, 1.25), a quarter of
  // the way between columns -1 and 0 and rows 1 and 2, where only (0, 1) = 200
  // lies inside: 255 × 0.25 + (200 × 0.75 + 255 × 0.25) × 0.75 = 224.06.
  const std::vector<std::uint8_t> square = {0, 100, 200, 250};
  std::vector<std::uint8_t> turned(4);
  rotate_bilinear(square, 1, 2, 2, 1.0f, 0.0f, 0.5f, 0.75f, turned);
  EXPECT_EQ(turned[0], 224);

  // Three channels are interpolated alike.
  const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60};
  std::vector<std::uint8_t> rgb_out(6);
  rotate_bilinear(rgb, 3, 2, 1, 0.0f, -1.0f, 1.0f, 0.0f, rgb_out);
  // With the pivot at x = 1, column 0 reads column 2, which is outside and white in all three
  // channels, and column 1 reads itself.
  EXPECT_EQ(rgb_out, (std::vector<std::uint8_t>{255, 255, 255, 40, 50, 60}));
}

// The rotation written out plainly, one pixel and channel at a time.
std::vector<std::uint8_t> reference_rotation(const std::vector<std::uint8_t>& source, unsigned channels,
                                             std::uint32_t width, std::uint32_t height, float sine, float cosine,
                                             float cx, float cy) {
  std::vector<std::uint8_t> out(source.size());
  const auto sample = [&](std::int64_t x, std::int64_t y, unsigned c) -> float {
    // The coordinates are signed, so a neighbour at -1 is recognised as outside and not wrapped to
    // a huge index.
    if (x < 0 || x >= width || y < 0 || y >= height) return 255.0f;
    return source[(std::size_t(y) * width + std::size_t(x)) * channels + c];
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Works backwards from each target pixel to its source position, which leaves no holes in
      // the result.
      const float sx = cosine * (float(x) - cx) + sine * (float(y) - cy) + cx;
      const float sy = cosine * (float(y) - cy) - sine * (float(x) - cx) + cy;
      // floor and not a cast: -0.25 must give column -1 with a fraction of 0.75, where truncation
      // would give column 0.
      const float u = std::floor(sx), v = std::floor(sy);
      const float fx = sx - u, fy = sy - v;
      const auto iu = std::int64_t(u), iv = std::int64_t(v);
      for (unsigned c = 0; c < channels; ++c) {
        // Blends along x in both rows, then along y. The results are compared exactly, so
        // reordering these float operations may change a rounding and break the match.
        const float value = (sample(iu + 1, iv + 1, c) * fx + sample(iu, iv + 1, c) * (1 - fx)) * fy +
                            (sample(iu + 1, iv, c) * fx + sample(iu, iv, c) * (1 - fx)) * (1 - fy);
        out[(std::size_t(y) * width + x) * channels + c] = round_saturate<std::uint8_t>(value);
      }
    }
  }
  return out;
}

TEST(RotateBilinear, MatchesThePlainFormulaEverywhere) {
  for (const unsigned channels : {1u, 3u}) {
    for (const float degrees : {-4.9f, -0.2f, 0.3f, 2.0f, 5.0f, 37.0f}) {
      const std::uint32_t width = 203, height = 157;  // not multiples of four
      const Image page = test::make_distinct(width, height, channels == 1 ? PixelFormat::grey8 : PixelFormat::rgb8);
      // The factor is -π / 180: it converts to radians and reverses the sign, so a positive angle
      // undoes a clockwise skew.
      const float theta = degrees * -0.017453292f;
      const float sine = std::sin(theta), cosine = std::cos(theta);
      std::vector<std::uint8_t> out(page.pixels.size());
      rotate_bilinear(page.pixels, channels, width, height, sine, cosine, width * 0.5f, height * 0.5f, out);
      EXPECT_EQ(out, reference_rotation(page.pixels, channels, width, height, sine, cosine, width * 0.5f,
                                        height * 0.5f))
          << channels << " channels, " << degrees << " degrees";
    }
  }
}

TEST(SampleRounding, AgreesWithTheSaturatingRound) {
  std::vector<float> values = {-1e30f, -256.0f, -0.5f, -0.4999f, -0.0f, 0.0f, 1e-40f, 254.5f, 255.0f,
                               255.49f, 255.5f, 256.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()};
  // Steps of 1/1024 from -2 to 258 are exact in a float, so every half such as 254.5 is hit. Its
  // two neighbouring floats are added to test just below and just above each rounding boundary.
  for (int k = -2048; k <= 256 * 1024 + 2048; ++k) {
    const float value = static_cast<float>(k) / 1024.0f;
    values.push_back(value);
    values.push_back(std::nextafter(value, -1e9f));
    values.push_back(std::nextafter(value, 1e9f));
  }
  for (const float value : values) {
    ASSERT_EQ(round_to_sample(value), round_saturate<std::uint8_t>(value)) << value;
  }
}

}  // namespace
}  // namespace vb
