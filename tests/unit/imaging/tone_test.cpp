/*
 * Checks the tone steps on synthetic pages: scaled copies, histogram percentiles, brightness and
 * contrast, background cleaning and paper-white levelling. The steps share one pattern: a level is
 * measured on the page, a lookup table is built from it, and each sample goes through that table.
 * The tests check the tables and measurements on their own and then the whole step on a page.
 * Rounding differs between steps, so the expected values are exact: the brightness and background
 * tables truncate, while the white point tables round to nearest.
 */
#include <gtest/gtest.h>

#include "imaging/tone.hpp"
#include "imaging/tone_statistics.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::at;
using test::grey_page;
using test::rgb_page;

TEST(FittedCopy, FitsTheBoxWithRoundedSides) {
  struct Case {
    std::uint32_t width, height, edge, want_width, want_height;
  };
  // The longer side becomes the edge and the shorter one is rounded: 2550 × 400 / 3508 = 290.8
  // gives 291. Small pages are enlarged, and a side never drops to zero: 2 × 600 / 5000 = 0.24 is
  // held at 1.
  const Case cases[] = {
      {2550, 3508, 400, 291, 400},  {2550, 3508, 600, 436, 600}, {2550, 3508, 800, 582, 800},
      {2550, 3508, 1200, 872, 1200}, {100, 50, 400, 400, 200},     {5000, 2, 600, 600, 1},
  };
  for (const auto& c : cases) {
    const Image copy = fitted_copy(grey_page(c.width, c.height, 77), c.edge);
    EXPECT_EQ(copy.width, c.want_width) << c.width << "x" << c.height << " in " << c.edge;
    EXPECT_EQ(copy.height, c.want_height) << c.width << "x" << c.height << " in " << c.edge;
    EXPECT_EQ(copy.format, PixelFormat::grey8);
  }
}

TEST(FittedCopy, PageOfExactlyTheEdgeIsCopiedUnchanged) {
  // The cast wraps the sum modulo 256, so neighbouring samples differ and any resampling would
  // show.
  const Image page = test::make_pattern(600, 600, PixelFormat::grey8, [](auto x, auto y, unsigned) { return static_cast<std::uint8_t>(x * 7 + y * 13); });
  const Image copy = fitted_copy(page, 600);
  EXPECT_EQ(copy.pixels, page.pixels);
  const Image colour = rgb_page(600, 600, 1, 2, 3);
  EXPECT_EQ(fitted_copy(colour, 600).pixels, colour.pixels);
}

TEST(Percentiles, TakeTheSampleAtTheirIndex) {
  Histogram histogram{};
  histogram[10] = 5;   // indices 0..4
  histogram[20] = 4;   // indices 5..8
  histogram[30] = 1;   // index 9
  // With an even count the median is the upper of the two middle samples: index 5 of 10.
  EXPECT_EQ(median(histogram), 20);         // index 5
  EXPECT_EQ(percentile_90(histogram), 30);  // index 9
  histogram[30] = 0;
  EXPECT_EQ(median(histogram), 10);         // 9 samples: index 4
  EXPECT_EQ(percentile_90(histogram), 20);  // index 8
}

TEST(BrightnessContrast, TableEntries) {
  struct Case {
    std::int32_t brightness, contrast;
    std::uint8_t in, out;
  };
  // Brightness 10 adds 12.8 and contrast scales the distance from 128, so contrast 100 takes 100
  // to 128 - 2 × 28 = 72. At -100 the distance is zero and every input gives 128; -300 behaves the
  // same.
  const Case cases[] = {
      {10, 0, 100, 112},   // 112.8 truncated
      {500, 0, 0, 128},    // acts as 100: adds 128
      {500, 0, 200, 255},  // clamped
      {100, 0, 0, 128},    {0, -300, 0, 128}, {0, -300, 255, 128}, {0, -100, 17, 128},
      {0, 100, 100, 72},   // distance from 128 doubled
      {0, 100, 200, 255},  {0, 100, 10, 0},   {-100, 0, 100, 0},   {-10, 0, 100, 87},  // 87.2
      {0, 0, 0, 0},        {0, 0, 255, 255},  {0, 0, 128, 128},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brightness_contrast_table(c.brightness, c.contrast)[c.in], c.out)
        << "b=" << c.brightness << " c=" << c.contrast << " in=" << int(c.in);
  }
  const LookupTable identity = brightness_contrast_table(0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
}

TEST(BrightnessContrast, KeepsTheLayout) {
  const Image grey = adjust_brightness_contrast(grey_page(3, 2, 100), 10, 0);
  EXPECT_EQ(grey.format, PixelFormat::grey8);
  EXPECT_EQ(grey.pixels, std::vector<std::uint8_t>(6, 112));
  const Image colour = adjust_brightness_contrast(rgb_page(2, 2, 100, 0, 200), 10, 0);
  EXPECT_EQ(colour.format, PixelFormat::rgb8);
  EXPECT_EQ(at(colour, 1, 1, 0), 112);
  EXPECT_EQ(at(colour, 1, 1, 1), 12);
  EXPECT_EQ(at(colour, 1, 1, 2), 212);
}

// The table scales by 255 / paper level and truncates: 180 × 255 / 200 = 229.5 gives 229. The
// second argument additionally sends levels close to the paper to pure white; 180 is close enough
// for a paper of 200, while 176 keeps its scaled value.
TEST(Background, StretchesThePaperLevelToWhite) {
  const LookupTable smooth = background_table(200, false);
  const LookupTable remove = background_table(200, true);
  EXPECT_EQ(smooth[176], 224);
  EXPECT_EQ(remove[176], 224);
  EXPECT_EQ(smooth[180], 229);
  EXPECT_EQ(remove[180], 255);
  EXPECT_EQ(smooth[200], 255);
  EXPECT_EQ(smooth[0], 0);
  // A paper level below 64 is raised to 64.
  const LookupTable dark = background_table(40, false);
  EXPECT_EQ(dark[63], 251);
  EXPECT_EQ(dark[64], 255);
  EXPECT_EQ(dark[32], 127);
}

TEST(Background, UsesTheNinetiethPercentileOfThePage) {
  // The two darker bands cover 60 of 600 rows, exactly 10 percent, so the 90th percentile still
  // lands on the paper level 200.
  Image page = grey_page(400, 600, 200);
  test::fill_rect(page, 0, 0, 400, 30, 176);
  test::fill_rect(page, 0, 30, 400, 60, 180);
  const Image smooth = clean_background(page, false);
  const Image removed = clean_background(page, true);
  EXPECT_EQ(at(smooth, 5, 5), 224);
  EXPECT_EQ(at(smooth, 5, 40), 229);
  EXPECT_EQ(at(removed, 5, 40), 255);
  EXPECT_EQ(at(removed, 5, 100), 255);
  EXPECT_EQ(removed.format, PixelFormat::grey8);

  const Image dark = clean_background(grey_page(400, 600, 40), false);
  EXPECT_EQ(at(dark, 0, 0), 159);  // 40 × 255 / 64 = 159.4
}

TEST(PaperWhite, LiftsThePaperAndStretchesTheInk) {
  // The white point is 239, 16 below the paper's 255. The grey and colour pages must give the same
  // numbers, as the patch and the paper are neutral.
  for (const bool colour : {false, true}) {
    Image page = colour ? rgb_page(400, 600, 255, 255, 255) : grey_page(400, 600, 255);
    test::fill_rect(page, 100, 100, 200, 200, 100);
    const Image levelled = paper_white_levels(page);
    EXPECT_EQ(levelled.format, page.format);
    for (unsigned c = 0; c < page.channels(); ++c) {
      EXPECT_EQ(at(levelled, 150, 150, c), 107) << "colour " << colour;  // 100 × 255 / 239
      EXPECT_EQ(at(levelled, 10, 10, c), 255) << "colour " << colour;
    }
  }
}

TEST(PaperWhite, ChannelsGetTheirOwnWhitePoints) {
  // Each white point lies 16 below the paper level of its own channel, so a tinted paper loses its
  // tint.
  Image page = rgb_page(400, 600, 240, 220, 200);
  test::fill_rect(page, 0, 0, 400, 100, 10);
  const Image levelled = paper_white_levels(page);
  // White points 224, 204 and 184: the paper becomes white in every channel.
  EXPECT_EQ(at(levelled, 5, 300, 0), 255);
  EXPECT_EQ(at(levelled, 5, 300, 1), 255);
  EXPECT_EQ(at(levelled, 5, 300, 2), 255);
  EXPECT_EQ(at(levelled, 5, 5, 0), 11);  // 10 × 255 / 224 = 11.38
  EXPECT_EQ(at(levelled, 5, 5, 2), 14);  // 10 × 255 / 184 = 13.86
}

TEST(PaperWhite, DarkPageComesBackIdentical) {
  // The remainder keeps every sample at 148 or below, too dark to be taken for paper.
  const Image page = test::make_pattern(400, 600, PixelFormat::grey8, [](auto x, auto y, unsigned) { return static_cast<std::uint8_t>((x + y) % 149); });
  EXPECT_EQ(paper_white_levels(page).pixels, page.pixels);
  const Image colour = rgb_page(400, 600, 140, 150, 160);  // luma 148
  EXPECT_EQ(paper_white_levels(colour).pixels, colour.pixels);
}

TEST(PaperWhite, HelpersFollowTheirRules) {
  const auto pixels = luma_pixel_list(std::vector<std::uint8_t>{255, 0, 0, 10, 20, 30, 255, 255, 255});
  ASSERT_EQ(pixels.size(), 3u);
  EXPECT_EQ(pixels[0].luma, 76u);  // 76.245 rounded down
  EXPECT_EQ(pixels[1].luma, 18u);
  EXPECT_EQ(pixels[2].luma, 255u);
  EXPECT_EQ(pixels[1].g, 20);

  // The first value is the luma, followed by the three channels. The threshold is the channel
  // median less 16, but at least 128: 255 - 16 = 239, 143 - 16 = 127 and 100 - 16 = 84.
  const std::vector<LumaPixel> bright(5, LumaPixel{255, 255, 143, 100});
  EXPECT_EQ(median_threshold(bright, 0), 239.0f);
  EXPECT_EQ(median_threshold(bright, 1), 128.0f);  // 127 raised to the floor
  EXPECT_EQ(median_threshold(bright, 2), 128.0f);

  const auto tables = white_point_tables(239.0f, 128.0f, 254.0f);
  EXPECT_EQ(tables[0][239], 255);
  EXPECT_EQ(tables[0][238], 254);
  EXPECT_EQ(tables[1][128], 255);
  EXPECT_EQ(tables[1][127], 253);
  EXPECT_EQ(tables[2][127], 128);  // 127.5 rounds up
}

}  // namespace
}  // namespace vb
