/*
 * Pins down the resampling, blur and fitting functions with small images whose results can be
 * worked out by hand. Flat pages show that filter weights keep brightness, stripes and ramps show
 * that detail and position survive scaling, and a single dot shows the shape of the blur. Each
 * test builds its own input and shares no state, so they run in any order. Exact comparisons stand
 * where rounding leaves no freedom, tolerances where filters may differ by a few grey levels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image_fixtures.hpp"
#include "imaging/resize.hpp"

namespace {

using vb::Image;
using vb::PixelFormat;
using vb::ResizeFilter;
using vb::test::at;

// The result is dereferenced without a check, so pass only sizes and formats that make_image
// accepts.
Image flat(std::uint32_t w, std::uint32_t h, PixelFormat format, std::uint8_t value) {
  return *vb::make_image(w, h, format, value);
}

TEST(Resize, FlatImagesStayFlatAtEverySize) {
  struct Case {
    std::uint32_t w, h;
  };
  for (const PixelFormat format : {PixelFormat::grey8, PixelFormat::rgb8}) {
    const Image page = flat(97, 61, format, 173);
    // Covers the same size, shrinking, a single pixel and enlarging; 97x500 keeps the width, so
    // only the height is resampled.
    for (const Case size : {Case{97, 61}, Case{40, 25}, Case{9, 3}, Case{1, 1}, Case{300, 200}, Case{97, 500}}) {
      for (const ResizeFilter filter : {ResizeFilter::triangle, ResizeFilter::lanczos3}) {
        const Image out = vb::resize(page, size.w, size.h, filter);
        ASSERT_EQ(out.width, size.w);
        ASSERT_EQ(out.height, size.h);
        ASSERT_EQ(out.format, format);
        ASSERT_EQ(out.pixels.size(), std::size_t{size.w} * size.h * out.channels());
        // An exact match needs weights that still sum to one after rounding, also where the filter
        // is cut off at a border.
        for (std::uint8_t v : out.pixels) ASSERT_EQ(v, 173);
      }
      const Image thumb = vb::thumbnail(page, size.w, size.h);
      ASSERT_EQ(thumb.width, size.w);
      for (std::uint8_t v : thumb.pixels) ASSERT_EQ(v, 173);
    }
  }
}

TEST(Resize, SameSizeIsACopy) {
  const Image page = vb::test::make_distinct(33, 20, PixelFormat::rgb8);
  EXPECT_EQ(vb::resize(page, 33, 20, ResizeFilter::lanczos3).pixels, page.pixels);
  EXPECT_EQ(vb::resize(page, 33, 20, ResizeFilter::triangle).pixels, page.pixels);
  EXPECT_EQ(vb::thumbnail(page, 33, 20).pixels, page.pixels);
}

TEST(Resize, ShrinkingAveragesFineDetailAway) {
  // Alternating black and white columns: with the support widened, every
  // output column sees both and lands near mid grey; a filter that is not
  // widened would alias to black or white.
  const Image stripes = vb::test::make_pattern(200, 4, PixelFormat::grey8,
                                               [](std::uint32_t x, auto, auto) { return x % 2 ? 255 : 0; });
  for (const ResizeFilter filter : {ResizeFilter::triangle, ResizeFilter::lanczos3}) {
    const Image out = vb::resize(stripes, 37, 4, filter);
    // Two columns at each end are left out because the filter window is cut there. One output
    // column spans 200 / 37 ≈ 5.4 stripes.
    for (std::uint32_t x = 2; x < 35; ++x) EXPECT_NEAR(at(out, x, 1), 127.5, 12) << x;
  }
}

TEST(Resize, LanczosKeepsARampAndEnlargesSmoothly) {
  const Image ramp = vb::test::make_pattern(64, 8, PixelFormat::grey8,
                                            [](std::uint32_t x, auto, auto) { return static_cast<std::uint8_t>(x * 4); });
  const Image half = vb::resize(ramp, 32, 8, ResizeFilter::lanczos3);
  // Output column x covers source columns 2x and 2x + 1, worth 8x and 8x + 4, so their mean is 8x
  // + 2: for x = 3, 24 and 28 give 26.
  for (std::uint32_t x = 3; x < 29; ++x) EXPECT_NEAR(at(half, x, 4), x * 8 + 2, 1.5) << x;
  const Image twice = vb::resize(ramp, 128, 8, ResizeFilter::triangle);
  // The centre of output column x lies at x / 2 - 0.25 in the source, and four grey levels per
  // column make that 2x - 1. Column 2 therefore expects 3.
  for (std::uint32_t x = 2; x < 124; ++x) EXPECT_NEAR(at(twice, x, 4), (x - 0.5) * 2, 1.01) << x;
}

TEST(Thumbnail, AveragesTheCoveredArea) {
  const Image image = vb::test::make_pattern(4, 2, PixelFormat::grey8, [](std::uint32_t x, std::uint32_t y, auto) {
    return static_cast<std::uint8_t>(x * 40 + y * 100);
  });
  const Image blocks = vb::thumbnail(image, 2, 1);
  EXPECT_EQ(at(blocks, 0, 0), 70);   // (0 + 40 + 100 + 140) / 4
  EXPECT_EQ(at(blocks, 1, 0), 150);  // (80 + 120 + 180 + 220) / 4
  // Three columns into two: each output takes one and a half source columns.
  const Image row = vb::test::make_pattern(3, 1, PixelFormat::grey8,
                                           [](std::uint32_t x, auto, auto) { return std::uint8_t(x == 1 ? 90 : 0); });
  const Image thirds = vb::thumbnail(row, 2, 1);
  // One whole black column and half of the 90: (0 + 45) / 1.5 = 30.
  EXPECT_EQ(at(thirds, 0, 0), 30);
  EXPECT_EQ(at(thirds, 1, 0), 30);
  // Enlarging repeats each source pixel over the area it covers.
  const Image two = vb::test::make_pattern(2, 1, PixelFormat::rgb8,
                                           [](std::uint32_t x, auto, unsigned c) { return std::uint8_t(x * 200 + c); });
  const Image four = vb::thumbnail(two, 4, 3);
  // All three rows come from the only source row; columns 0 and 1 lie inside the first source
  // pixel, 2 and 3 inside the second.
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (unsigned c = 0; c < 3; ++c) {
      EXPECT_EQ(at(four, 0, y, c), c);
      EXPECT_EQ(at(four, 1, y, c), c);
      EXPECT_EQ(at(four, 2, y, c), 200 + c);
      EXPECT_EQ(at(four, 3, y, c), 200 + c);
    }
  }
}

TEST(GaussianBlur, SpreadsAPointSymmetricallyAndKeepsFlatAreas) {
  Image dot = flat(21, 21, PixelFormat::grey8, 0);
  dot.row(10)[10] = 255;
  const Image blurred = vb::gaussian_blur(dot, 1.25f);
  ASSERT_EQ(blurred.width, 21u);
  // Peak of a 2-D Gaussian of sigma 1.25: 255 / (2 pi 1.25^2) = 26.
  EXPECT_NEAR(at(blurred, 10, 10), 26, 1);
  // The values fall roughly as 26, 19, 7, 1, 0, so the strict decrease holds up to d = 4 and would
  // fail at 5, where both sides are 0. Across the axes one level of rounding is allowed.
  for (int d = 1; d <= 4; ++d) {
    EXPECT_EQ(at(blurred, 10 - d, 10), at(blurred, 10 + d, 10));
    EXPECT_NEAR(at(blurred, 10, 10 - d), at(blurred, 10 + d, 10), 1);
    EXPECT_LT(at(blurred, 10 + d, 10), at(blurred, 10 + d - 1, 10));
  }
  EXPECT_EQ(at(blurred, 0, 0), 0);
  // Five pixels are less than two sigmas, so the kernel overruns both sides at once and must still
  // keep its total weight.
  const Image edge = vb::gaussian_blur(flat(5, 40, PixelFormat::rgb8, 201), 3.0f);
  for (std::uint8_t v : edge.pixels) ASSERT_EQ(v, 201);
  // A sigma of zero or NaN returns the input pixels; a huge one must still finish and keep the
  // size.
  EXPECT_EQ(vb::gaussian_blur(dot, 0.0f).pixels, dot.pixels);
  EXPECT_EQ(vb::gaussian_blur(dot, std::nanf("")).pixels, dot.pixels);
  EXPECT_EQ(vb::gaussian_blur(dot, 1e30f).width, 21u);
}

}  // namespace

namespace {

TEST(FitSize, KeepsTheAspectAndRoundsHalvesAway) {
  struct Case {
    std::uint32_t w, h, edge, fw, fh;
  };
  // The edge becomes the longer side, also when that enlarges. 300x200 in 64 gives 200 × 64 / 300
  // = 42.67, so 43; 1x2 in 3 gives 1.5, so 2; 10000x1 in 100 would give 0.01 and is raised to 1.
  for (const Case c : {Case{300, 200, 600, 600, 400}, Case{300, 200, 64, 64, 43}, Case{300, 200, 4000, 4000, 2667},
                       Case{2550, 3508, 400, 291, 400}, Case{2550, 3508, 600, 436, 600}, Case{2550, 3508, 800, 582, 800},
                       Case{2550, 3508, 1200, 872, 1200}, Case{5100, 7020, 10, 7, 10}, Case{10000, 1, 100, 100, 1},
                       Case{3, 2, 3, 3, 2}, Case{1, 2, 3, 2, 3}}) {
    EXPECT_EQ(vb::fit_size(c.w, c.h, c.edge), (vb::ImageSize{c.fw, c.fh})) << c.w << "x" << c.h << " in " << c.edge;
  }
}

}  // namespace
