// The dark-border search is pinned exactly over scanned pages of many kinds:
// the bands it finds decide which pixels are painted white. The values were
// recorded from the plain line-by-line search over grey copies of the strips;
// a change here means the results changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "imaging/borders.hpp"
#include "scanned_page.hpp"

namespace vb {
namespace {

using test::ScanLayout;

struct BorderCase {
  ScanLayout layout;
  std::uint32_t limit;
  Bands want;
};

// Straight lids of different widths on each side, lids just inside and just
// beyond the limit, turned pages whose lid is a wedge, light and dark lids
// near the darkness level, a dark page, grey and colour, odd sizes, pages
// narrower than four pixels, limits of 0 and beyond the page, and pages whose
// edges are all light.
const BorderCase border_cases[] = {
    {{1275, 1754, PixelFormat::rgb8, 0.0, 20, 25, 30, 35}, 29, {27, 33, 0, 0}},
    {{1275, 1754, PixelFormat::grey8, 0.0, 20, 25, 30, 35}, 29, {27, 33, 0, 0}},
    {{1275, 1754, PixelFormat::rgb8, 1.5, 12, 9, 0, 4, 240, 40, 2}, 29, {29, 30, 19, 19}},
    {{1275, 1754, PixelFormat::grey8, -1.5, 12, 9, 0, 4, 240, 40, 3}, 29, {29, 30, 19, 19}},
    {{901, 1237, PixelFormat::rgb8, 0.0, 59, 60, 58, 1, 240, 30, 4}, 59, {0, 0, 74, 3}},
    {{901, 1237, PixelFormat::grey8, 0.0, 59, 60, 58, 1, 240, 30, 5}, 59, {0, 0, 74, 3}},
    {{1003, 777, PixelFormat::rgb8, 4.8, 0, 0, 0, 0, 228, 20, 6}, 59, {49, 28, 28, 35}},
    {{777, 1003, PixelFormat::grey8, -4.8, 3, 3, 3, 3, 250, 60, 7}, 59, {32, 37, 38, 32}},
    {{613, 451, PixelFormat::rgb8, 0.3, 7, 0, 7, 0, 230, 185, 8}, 59, {8, 0, 9, 0}},
    {{613, 451, PixelFormat::grey8, -0.3, 0, 7, 0, 7, 230, 195, 9}, 59, {}},
    {{613, 451, PixelFormat::grey8, 0.0, 40, 40, 40, 40, 30, 5, 10}, 59, {}},
    {{1001, 1401, PixelFormat::rgb8, 0.0, 5, 6, 7, 8, 240, 40, 11}, 0, {}},
    {{1001, 1401, PixelFormat::grey8, 0.0, 5, 6, 7, 8, 240, 40, 12}, 4294967295u, {8, 9, 10, 12}},
    {{1001, 1401, PixelFormat::rgb8, 0.0, 200, 5, 5, 5, 240, 40, 13}, 4294967295u, {252, 8, 8, 8}},
    {{3, 50, PixelFormat::grey8, 0.0, 2, 1, 1, 2, 240, 40, 14}, 59, {}},
    {{50, 3, PixelFormat::rgb8, 0.0, 1, 2, 2, 1, 240, 40, 15}, 59, {}},
    {{61, 47, PixelFormat::grey8, 0.0, 10, 10, 10, 10, 240, 40, 16, false}, 9, {}},
    {{61, 47, PixelFormat::rgb8, 0.0, 0, 0, 0, 0, 240, 40, 17, false}, 9, {}},
    {{1275, 1754, PixelFormat::rgb8, 0.0, 20, 25, 30, 35, 240, 240, 18}, 59, {}},
    {{1275, 1754, PixelFormat::grey8, 0.0, 20, 25, 30, 35, 30, 240, 19}, 59, {}},
    {{1275, 1754, PixelFormat::grey8, 0.0, 20, 25, 30, 35, 240, 214, 20}, 59, {}},
};

TEST(BordersIdentity, SearchGivesTheRecordedBands) {
  for (const BorderCase& c : border_cases) {
    const Bands got = find_dark_borders(test::scanned_page(c.layout), c.limit);
    EXPECT_EQ(got, c.want) << c.layout.width << "x" << c.layout.height << " seed " << c.layout.seed << " limit "
                           << c.limit << ": {" << got.top << ", " << got.left << ", " << got.right << ", "
                           << got.bottom << "}";
  }
}

}  // namespace
}  // namespace vb
