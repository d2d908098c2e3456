#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imaging/blank.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::grey_page;

// A 600 × 600 white page (its own 600-pixel copy) with `ink` black pixels
// spread over the rows from `first_row` on.
Image page_with_ink(std::uint32_t ink, std::uint32_t first_row = 0) {
  Image page = grey_page(600, 600, 255);
  for (std::uint32_t i = 0; i < ink; ++i) page.row(first_row + (i * 7) / 600 * 2)[(i * 7) % 600] = 0;
  return page;
}

TEST(BlankTest, InkShareAgainstSensitivity) {
  // 360 000 inspected samples: blank below 360 ink samples at 50, below 720 at 100, below 7.2 at 1.
  struct Case {
    std::uint32_t ink;
    std::uint8_t sensitivity;
    bool blank;
  };
  const Case cases[] = {
      {359, 50, true}, {360, 50, false}, {719, 100, true}, {720, 100, false}, {200, 255, true},
      {7, 1, true},    {8, 1, false},    {7, 0, true},     {8, 0, false},     {0, 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_blank_page(page_with_ink(c.ink), c.sensitivity, 0.0f), c.blank)
        << c.ink << " ink at " << int(c.sensitivity);
  }
}

TEST(BlankTest, UniformPagesAreBlank) {
  for (const std::uint8_t level : {0, 128, 255}) {
    for (const std::uint8_t sensitivity : {1, 50, 100}) {
      EXPECT_TRUE(is_blank_page(grey_page(300, 400, level), sensitivity, 5.0f)) << int(level);
    }
  }
  EXPECT_TRUE(is_blank_page(test::rgb_page(300, 400, 255, 255, 255), 50, 5.0f));
}

TEST(BlankTest, MarksInsideTheMarginsAreIgnored) {
  Image page = grey_page(600, 600, 255);
  test::fill_rect(page, 0, 0, 600, 29, 0);  // the top 5 % (30 rows) minus one
  EXPECT_TRUE(is_blank_page(page, 50, 5.0f));
  EXPECT_FALSE(is_blank_page(page, 50, 4.0f));
  test::fill_rect(page, 0, 0, 600, 240, 0);
  EXPECT_FALSE(is_blank_page(page, 50, 39.0f));
  EXPECT_TRUE(is_blank_page(page, 50, 40.0f));
  EXPECT_TRUE(is_blank_page(page, 50, 50.0f));  // taken as 40
  EXPECT_FALSE(is_blank_page(page, 50, std::numeric_limits<float>::quiet_NaN()));  // taken as 0
}

TEST(BlankTest, InkIsSixtyBelowThePaperLevel) {
  Image page = grey_page(600, 600, 200);
  test::fill_rect(page, 0, 0, 600, 10, 140);  // 6000 samples exactly 60 below
  EXPECT_TRUE(is_blank_page(page, 100, 0.0f));
  test::fill_rect(page, 0, 0, 600, 10, 139);
  EXPECT_FALSE(is_blank_page(page, 100, 0.0f));
}

}  // namespace
}  // namespace vb
