/*
 * Runs synthetic pages through process_page_image and pins what comes out: whether the page
 * survives at all, its kind and format, and chosen samples. Apart from the last test, the options
 * start from plain(), and a test then switches on the steps it is about. Choices go through
 * decode_choice, so a wrongly cased or unknown name is tested together with the value it falls
 * back to. Several tests change one options object step by step, so the order of their assertions
 * matters: a setting stays on until it is reset.
 */
#include "imaging/process_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "imaging/halftone.hpp"
#include "settings/profile_choices.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::at;
using test::grey_page;
using test::rgb_page;

// Options that change nothing, so each case switches on only what it tests.
// The processing reads the profile's choices decoded; the cases name them by
// the profile's texts, so a text's fall-back is part of what they show.
ImageOptions plain(std::string_view color) {
  // Only these three fields are set here. The rest keep the defaults of ImageOptions, so a default
  // that switched a step on would change the results of the tests that build on this.
  ImageOptions options;
  options.color = decode_choice<ColourMode>(color);
  options.document_intent = false;
  options.from_feeder = false;
  return options;
}

// For pages that must survive. A dropped page is recorded as a failure but yields an empty
// ProcessedPage, so the test goes on without dereferencing an empty result. The page is taken by
// value, which leaves a caller's named image intact for later comparison.
ProcessedPage process(const ImageOptions& options, Image page) {
  auto result = process_page_image(options, std::move(page));
  EXPECT_TRUE(result);
  return result ? std::move(*result) : ProcessedPage{};
}

// The order shows through the black edges: painted first, a 5 mm black frame would put dark pixels
// on the uniform page, and it would no longer look blank. With the test off the same page
// survives, and so does one with a 400 × 60 black bar, which is 3 % of its area.
TEST(ProcessPage, BlankPagesAreDroppedBeforeAnythingElse) {
  ImageOptions options = plain("Halftone");
  options.blank_test = true;
  options.deskew = true;
  options.detect_size = true;
  options.edges = {5, 5, 5, 5};
  options.black_edges = true;
  EXPECT_FALSE(process_page_image(options, grey_page(800, 1000, 250)));
  EXPECT_FALSE(process_page_image(options, rgb_page(800, 1000, 250, 250, 250)));
  options.blank_test = false;
  EXPECT_TRUE(process_page_image(options, grey_page(800, 1000, 250)));
  options.blank_test = true;
  Image page = grey_page(800, 1000, 250);
  test::fill_rect(page, 200, 200, 600, 260, 0);
  EXPECT_TRUE(process_page_image(options, page));
}

// The limits are approached from both sides. In Auto, channels 40 apart (200 and 160) still count
// as grey while 41 apart makes the page colour. With document intent, 100 pure red pixels are too
// few to keep RGB24 in colour, but 200 are enough. Lower-case "auto", "Something" and the empty
// text act as colour, and a grey source stays grey8 even then.
TEST(ProcessPage, ColourModeDecidesTheKind) {
  struct Case {
    const char* color;
    bool document_intent;
    Image page;
    PageKind kind;
    PixelFormat format;
  };
  // Filling the square with 0 and then raising sample 3 * x, the first channel, to 255 leaves pure
  // red pixels on a neutral grey page.
  Image few_coloured = rgb_page(400, 600, 200, 200, 200);
  test::fill_rect(few_coloured, 0, 0, 10, 10, 0);
  for (std::uint32_t y = 0; y < 10; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) few_coloured.row(y)[3 * x] = 255;
  }
  Image more_coloured = few_coloured;
  test::fill_rect(more_coloured, 10, 0, 20, 10, 0);
  for (std::uint32_t y = 0; y < 10; ++y) {
    for (std::uint32_t x = 10; x < 20; ++x) more_coloured.row(y)[3 * x] = 255;
  }
  Case cases[] = {
      {"Auto", false, rgb_page(300, 200, 200, 160, 200), PageKind::Gray, PixelFormat::grey8},
      {"Auto", false, rgb_page(300, 200, 200, 159, 200), PageKind::Color, PixelFormat::rgb8},
      {"auto", false, rgb_page(300, 200, 200, 160, 200), PageKind::Color, PixelFormat::rgb8},
      {"Auto", false, grey_page(300, 200, 90), PageKind::Gray, PixelFormat::grey8},
      {"RGB24", false, rgb_page(300, 200, 128, 128, 128), PageKind::Color, PixelFormat::rgb8},
      {"RGB24", true, few_coloured, PageKind::Gray, PixelFormat::grey8},   // 100 of 240 000 pixels
      {"RGB24", true, more_coloured, PageKind::Color, PixelFormat::rgb8},  // 200 of 240 000 pixels
      {"RGB24", false, grey_page(300, 200, 90), PageKind::Gray, PixelFormat::grey8},
      {"Grayscale8", false, rgb_page(300, 200, 200, 0, 0), PageKind::Gray, PixelFormat::grey8},
      {"BlackAndWhite1", false, rgb_page(300, 200, 200, 0, 0), PageKind::BlackWhite, PixelFormat::grey8},
      {"Halftone", false, rgb_page(300, 200, 200, 0, 0), PageKind::BlackWhite, PixelFormat::grey8},
      {"Something", true, grey_page(300, 200, 90), PageKind::Gray, PixelFormat::grey8},
      {"", false, rgb_page(300, 200, 1, 2, 3), PageKind::Color, PixelFormat::rgb8},
  };
  // The loop takes the cases by non-const reference because it moves each page out; a case can be
  // run only once.
  for (auto& c : cases) {
    ImageOptions options = plain(c.color);
    options.document_intent = c.document_intent;
    const ProcessedPage result = process(options, std::move(c.page));
    EXPECT_EQ(result.kind, c.kind) << c.color;
    EXPECT_EQ(result.image.format, c.format) << c.color;
  }
}

// The threshold value itself belongs to black: at 200, samples 199 and 200 become 0 while 201
// becomes 255. The automatic half depends on the same rule, since a threshold of 30 must still
// turn the samples of 30 black.
TEST(ProcessPage, BlackAndWhiteThresholds) {
  Image page = grey_page(4, 1, 0);
  page.pixels = {199, 200, 201, 255};
  ImageOptions options = plain("BlackAndWhite1");
  options.threshold = 200;
  const ProcessedPage fixed = process(options, page);
  EXPECT_EQ(fixed.kind, PageKind::BlackWhite);
  EXPECT_EQ(fixed.image.pixels, (std::vector<std::uint8_t>{0, 0, 255, 255}));

  // Threshold 0 is automatic: Otsu puts a page of 30 and 220 at 30.
  Image two_levels = grey_page(10, 10, 220);
  test::fill_rect(two_levels, 0, 0, 10, 3, 30);
  options.threshold = 0;
  const ProcessedPage automatic = process(options, two_levels);
  EXPECT_EQ(at(automatic.image, 0, 0), 0);
  EXPECT_EQ(at(automatic.image, 0, 9), 255);
}

// Only "bayer" selects the ordered matrix, which turns flat 128 exactly half white, 2048 of 4096
// pixels. Other texts, including "Bayer", end in error diffusion. Comparing with dither_page
// directly also shows that no other step touched the samples beforehand.
TEST(ProcessPage, HalftoneMethodIsChosenByExactName) {
  ImageOptions options = plain("Halftone");
  options.halftone = decode_choice<Halftone>("bayer");
  const ProcessedPage ordered = process(options, grey_page(64, 64, 128));
  EXPECT_EQ(ordered.kind, PageKind::BlackWhite);
  EXPECT_EQ(std::ranges::count(ordered.image.pixels, 255), 64 * 64 / 2);

  // The largest sample is 63 × 2 + 63 = 189, so the ramp never wraps round a byte.
  const Image ramp = test::make_pattern(64, 64, PixelFormat::grey8,
                                        [](auto x, auto y, unsigned) { return static_cast<std::uint8_t>(x * 2 + y); });
  for (const char* name : {"Bayer", "errdiff", ""}) {
    options.halftone = decode_choice<Halftone>(name);
    EXPECT_EQ(process(options, ramp).image.pixels, dither_page(ramp, false).pixels) << name;
  }
  options.threshold = 1;  // not used by halftones
  options.halftone = decode_choice<Halftone>("bayer");
  EXPECT_EQ(process(options, ramp).image.pixels, dither_page(ramp, true).pixels);
}

// The lone black pixel survives in grey although despeckle is on, and vanishes once the page is
// bilevel. The last check turns despeckle off again and gets the dot back, which proves that the
// filter removed it and not the threshold of 128.
TEST(ProcessPage, DespeckleOnlyTouchesBilevelPages) {
  Image page = grey_page(20, 20, 255);
  page.row(10)[10] = 0;
  ImageOptions options = plain("Grayscale8");
  options.despeckle = true;
  EXPECT_EQ(process(options, page).image.pixels, page.pixels);
  options.color = decode_choice<ColourMode>("BlackAndWhite1");
  options.threshold = 128;
  EXPECT_EQ(process(options, page).image.pixels, std::vector<std::uint8_t>(400, 255));
  options.despeckle = false;
  EXPECT_EQ(process(options, page).image.pixels, page.pixels);
}

// The page keeps just the named channel as its grey value: 200 for red, 20 for blue, one sample
// for each of the 30 × 20 pixels. This overrides RGB24. "Red" with a capital is no dropout, so the
// page stays in colour.
TEST(ProcessPage, DropoutMakesThePageGrey) {
  ImageOptions options = plain("RGB24");
  options.dropout = decode_choice<Dropout>("red");
  const ProcessedPage red = process(options, rgb_page(30, 20, 200, 10, 20));
  EXPECT_EQ(red.kind, PageKind::Gray);
  EXPECT_EQ(red.image.pixels, std::vector<std::uint8_t>(600, 200));
  options.dropout = decode_choice<Dropout>("blue");
  EXPECT_EQ(process(options, rgb_page(30, 20, 200, 10, 20)).image.pixels, std::vector<std::uint8_t>(600, 20));
  options.dropout = decode_choice<Dropout>("Red");
  EXPECT_EQ(process(options, rgb_page(30, 20, 200, 10, 20)).kind, PageKind::Color);
}

// Negative and NaN widths paint nothing, and a width beyond the page is cut to its 400 rows
// instead of overflowing the conversion to pixels. Column 150 is sampled because it lies far from
// the left and right edges.
TEST(ProcessPage, EdgesArePaintedInMillimetres) {
  struct Case {
    std::array<float, 4> edges;
    bool black;
    std::uint32_t painted_rows;
  };
  const Case cases[] = {
      {{10, 0, 0, 0}, false, 118},  // round(300 × 10 / 25.4) = round(118.11)
      {{10, 0, 0, 0}, true, 118},    {{0, 0, 0, 0}, false, 0},
      {{-3, 0, 0, 0}, false, 0},     {{-3, std::numeric_limits<float>::quiet_NaN(), 0, 0}, false, 0},
      {{1e30f, 0, 0, 0}, true, 400},
  };
  for (const auto& c : cases) {
    ImageOptions options = plain("Grayscale8");
    options.edges = c.edges;
    options.black_edges = c.black;
    const Image page = process(options, grey_page(300, 400, 50)).image;
    for (std::uint32_t y = 0; y < 400; ++y) {
      const std::uint8_t want = y < c.painted_rows ? (c.black ? 0 : 255) : 50;
      ASSERT_EQ(at(page, 150, y), want) << "row " << y << " of " << c.edges[0] << " mm";
    }
  }
  ImageOptions sides = plain("Grayscale8");
  // The order is top, left, right, bottom. At 10 pixels per millimetre the left band covers
  // columns 0 to 19, the right one starts at 300 - 30 = 270 and the bottom one at row 400 - 40 =
  // 360.
  sides.edges = {0, 2, 3, 4};
  sides.dpi = 254;  // 10 pixels per millimetre
  const Image page = process(sides, grey_page(300, 400, 50)).image;
  EXPECT_EQ(at(page, 19, 200), 255);
  EXPECT_EQ(at(page, 20, 200), 50);
  EXPECT_EQ(at(page, 269, 200), 50);
  EXPECT_EQ(at(page, 270, 200), 255);
  EXPECT_EQ(at(page, 150, 359), 50);
  EXPECT_EQ(at(page, 150, 360), 255);
}

// Coming from the feeder does not crop by itself; the scan passes through unchanged until
// detect_size is on. The paper is 1000 - 150 = 850 wide and 1500 - 200 = 1300 high, and the box
// found may be off by 10 pixels.
TEST(ProcessPage, PaperDetectionOnlyWithDetectSize) {
  Image scan = grey_page(1275, 1754, 30);
  test::fill_rect(scan, 150, 200, 1000, 1500, 240);
  test::fill_rect(scan, 300, 400, 900, 420, 0);
  ImageOptions options = plain("Grayscale8");
  options.from_feeder = true;
  const ProcessedPage kept = process(options, scan);
  EXPECT_EQ(kept.image.width, 1275u);
  EXPECT_EQ(kept.image.pixels, scan.pixels);
  options.detect_size = true;
  const ProcessedPage cropped = process(options, scan);
  EXPECT_NEAR(cropped.image.width, 850, 10);
  EXPECT_NEAR(cropped.image.height, 1300, 10);
}

TEST(ProcessPage, DarkBordersAreWhitenedWithDetectSize) {
  // Paper filling the whole scan but for a 5-pixel dark strip at the top, with
  // marks out to the sides so that the paper crop keeps (nearly) everything.
  Image scan = grey_page(1275, 1754, 235);
  test::fill_rect(scan, 0, 0, 1275, 5, 10);
  test::fill_rect(scan, 0, 800, 40, 900, 10);
  test::fill_rect(scan, 1235, 800, 1275, 900, 10);
  test::fill_rect(scan, 600, 1714, 700, 1754, 10);
  ImageOptions options = plain("Grayscale8");
  options.detect_size = true;
  const Image page = process(options, scan).image;
  EXPECT_GT(page.height, 1740u);
  EXPECT_EQ(at(page, 600, 0), 255);
  // Row 7 was paper of 235 in the scan, so 255 here shows that whitening reaches past the five
  // dark rows. Row 8 is the first one left alone.
  EXPECT_EQ(at(page, 600, 7), 255);  // band 5 + 1 + 2
  EXPECT_EQ(at(page, 600, 8), 235);
}

// Brightness 10 adds 12.8, and the fraction is cut off: 100 becomes 112, not 113. Settings far out
// of range must still end at a valid sample, here 255, and not wrap round.
TEST(ProcessPage, ToneStepsRunInOrder) {
  ImageOptions options = plain("Grayscale8");
  options.brightness = 10;
  EXPECT_EQ(process(options, grey_page(10, 10, 100)).image.pixels, std::vector<std::uint8_t>(100, 112));
  options.brightness = 500;
  options.contrast = -300;
  EXPECT_EQ(process(options, grey_page(10, 10, 100)).image.pixels, std::vector<std::uint8_t>(100, 255));

  // Paper white first (255 stays, 100 becomes 107), then brightness on top.
  Image page = grey_page(400, 600, 255);
  test::fill_rect(page, 100, 100, 200, 200, 100);
  options = plain("Grayscale8");
  options.document_intent = true;
  options.brightness = 10;
  EXPECT_EQ(at(process(options, page).image, 150, 150), 119);  // 107 + 12.8

  // Background "remove" on a page of paper 200 with faint marks of 180.
  Image faint = grey_page(400, 600, 200);
  // The marks cover 30 of 600 rows, so 200 stays the dominant tone. "remove" pushes them to full
  // white, while "smooth" only lightens them to 229, in line with 180 × 255 / 200 = 229.5.
  // "Remove" is not recognised and leaves 180.
  test::fill_rect(faint, 0, 0, 400, 30, 180);
  options = plain("Grayscale8");
  options.background = decode_choice<Background>("remove");
  EXPECT_EQ(at(process(options, faint).image, 0, 0), 255);
  options.background = decode_choice<Background>("smooth");
  EXPECT_EQ(at(process(options, faint).image, 0, 0), 229);
  options.background = decode_choice<Background>("Remove");
  EXPECT_EQ(at(process(options, faint).image, 0, 0), 180);
}

// At 300 dpi a 1 mm edge is 12 pixels, more than the width of these pages, so opposite edges
// overlap. Cropping may shrink a page but no step may enlarge it, and the buffer must still match
// stride times height. An empty image passes unless the blank test is on, which then counts it as
// blank.
TEST(ProcessPage, TinyAndEmptyPagesPassEveryStep) {
  ImageOptions options;
  options.edges = {1, 1, 1, 1};
  options.detect_size = true;
  options.deskew = true;
  options.background = decode_choice<Background>("smooth");
  options.brightness = -20;
  options.contrast = 30;
  options.despeckle = true;
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 0}, {1, 1}, {1, 7}, {7, 1}, {2, 900}, {3, 2}, {5, 5000}};
  for (const char* color : {"RGB24", "Auto", "BlackAndWhite1", "Halftone"}) {
    options.color = decode_choice<ColourMode>(color);
    for (const auto& [width, height] : sizes) {
      Image page = test::make_distinct(width, height, PixelFormat::rgb8);
      const auto result = process_page_image(options, std::move(page));
      // This must stop the test, because the following lines dereference the result.
      ASSERT_TRUE(result) << color << " " << width << "x" << height;
      EXPECT_LE(result->image.width, width);
      EXPECT_LE(result->image.height, height);
      EXPECT_EQ(result->image.pixels.size(), result->image.stride() * result->image.height);
    }
  }
  options.blank_test = true;
  EXPECT_FALSE(process_page_image(options, Image{}));
}

}  // namespace
}  // namespace vb
