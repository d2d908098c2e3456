#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/paper_crop.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::grey_page;

// An A4 scan at 300 dpi: dark scanner lid with light paper at (300, 400)–(2000, 3000)
// carrying a few lines of dark text.
Image a4_scan_with_paper(bool colour) {
  Image page = colour ? test::rgb_page(2550, 3508, 40, 40, 40) : grey_page(2550, 3508, 40);
  test::fill_rect(page, 300, 400, 2000, 3000, 240);
  for (std::uint32_t y = 600; y < 2800; y += 90) test::fill_rect(page, 450, y, 1850, y + 20, 20);
  return page;
}

void expect_near_box(const PaperBox& box, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height) {
  EXPECT_LE(std::abs(int(box.x) - int(x)), 10) << box.x;
  EXPECT_LE(std::abs(int(box.y) - int(y)), 10) << box.y;
  EXPECT_LE(std::abs(int(box.x + box.width) - int(x + width)), 10) << box.x + box.width;
  EXPECT_LE(std::abs(int(box.y + box.height) - int(y + height)), 10) << box.y + box.height;
}

TEST(PaperCrop, FindsThePaperOnADarkLid) {
  for (const bool colour : {false, true}) {
    const Image page = a4_scan_with_paper(colour);
    const auto box = find_paper_box(page, false);
    ASSERT_TRUE(box) << colour;
    expect_near_box(*box, 300, 400, 1700, 2600);
    const Image cropped = crop_to_paper(page, false);
    EXPECT_EQ(cropped.width, box->width);
    EXPECT_EQ(cropped.height, box->height);
    EXPECT_EQ(cropped.format, page.format);
  }
}

TEST(PaperCrop, FeederTakesTheBackgroundFromTheTopAndBottomRows) {
  // Paper as wide as the scan, dark feeder background above and below it: the
  // border samples are mostly paper, the top and bottom rows background.
  Image page = grey_page(2550, 3508, 240);
  test::fill_rect(page, 0, 0, 2550, 150, 30);
  test::fill_rect(page, 0, 3358, 2550, 3508, 30);
  const auto feeder = find_paper_box(page, true);
  ASSERT_TRUE(feeder);
  expect_near_box(*feeder, 0, 150, 2550, 3208);
  // From the platen the light sides are the background and the dark bands the content.
  const auto platen = find_paper_box(page, false);
  ASSERT_TRUE(platen);
  EXPECT_GT(platen->height, 3400u);
}

TEST(PaperCrop, LeavesPagesWithoutClearPaperUnchanged) {
  struct Case {
    const char* name;
    Image page;
  };
  Image receipt = grey_page(2550, 3508, 40);
  test::fill_rect(receipt, 0, 0, 240, 3508, 240);  // less than a tenth of the width
  Image tiny = grey_page(2, 900, 40);
  test::fill_rect(tiny, 0, 100, 2, 800, 240);
  Case cases[] = {
      {"blank", grey_page(2550, 3508, 240)},
      {"narrow receipt", std::move(receipt)},
      {"too narrow for the insets", std::move(tiny)},
      {"empty", Image{}},
  };
  for (auto& c : cases) {
    EXPECT_FALSE(find_paper_box(c.page, false)) << c.name;
    const auto pixels = c.page.pixels;
    EXPECT_EQ(crop_to_paper(std::move(c.page), true).pixels, pixels) << c.name;
  }
}

}  // namespace
}  // namespace vb
