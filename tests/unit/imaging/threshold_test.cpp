/*
 * Checks the automatic level choice and the black-and-white conversion on pages with a few known
 * grey levels. The chosen level is the highest one still counted as dark, which fits the
 * conversion: a sample equal to the level turns black.
 */
#include <gtest/gtest.h>

#include "imaging/threshold.hpp"
#include "synthetic_pages.hpp"

namespace vb {
namespace {

using test::grey_page;

TEST(Otsu, TwoLevelsGiveTheLowerOneInAnyProportion) {
  for (const std::uint32_t dark_rows : {1u, 10u, 50u, 99u}) {
    Image page = grey_page(100, 100, 220);
    // Rows 0 to dark_rows - 1 turn dark, a share of 1 to 99 percent.
    test::fill_rect(page, 0, 0, 100, dark_rows, 30);
    EXPECT_EQ(otsu_threshold(page), 30) << dark_rows;
  }
}

TEST(Otsu, OneLevelGives128) {
  for (const std::uint8_t level : {0, 77, 128, 255}) EXPECT_EQ(otsu_threshold(grey_page(5, 5, level)), 128);
}

TEST(Otsu, SplitsThreeLevelsAtTheWiderGap) {
  Image page = grey_page(90, 1, 200);
  test::fill_rect(page, 0, 0, 30, 1, 10);
  test::fill_rect(page, 30, 0, 60, 1, 40);
  // Splitting {10, 40} from {200} scores higher than {10} from {40, 200}.
  EXPECT_EQ(otsu_threshold(page), 40);
}

TEST(Threshold, SamplesAboveTheLevelTurnWhite) {
  Image page = grey_page(4, 1, 0);
  page.pixels = {199, 200, 201, 255};
  EXPECT_EQ(threshold_page(page, 200).pixels, (std::vector<std::uint8_t>{0, 0, 255, 255}));
  // Nothing exceeds 255, so even pure white turns black.
  EXPECT_EQ(threshold_page(page, 255).pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(threshold_page(page, 0).pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace vb
