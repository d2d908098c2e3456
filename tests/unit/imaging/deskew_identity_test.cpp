// The skew estimate and the rotation are pinned exactly: the chosen angle's
// bits, the dark points and every sample of the straightened page. The values
// were recorded from the plain one-angle-at-a-time estimate and the
// pixel-by-pixel rotation; a change here means the results changed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "image_digest.hpp"
#include "image_fixtures.hpp"
#include "imaging/convert.hpp"
#include "imaging/deskew.hpp"
#include "imaging/threshold.hpp"
#include "imaging/tone_statistics.hpp"
#include "scanned_page.hpp"

namespace vb {
namespace {

using test::fnv1a;
using test::hex;
using test::ScanLayout;

std::string label(const ScanLayout& layout) {
  return std::to_string(layout.width) + "x" + std::to_string(layout.height) +
         (layout.format == PixelFormat::grey8 ? " grey " : " rgb ") + std::to_string(layout.degrees) + " degrees";
}

std::uint64_t digest(const std::vector<DarkPoint>& points) {
  test::Fnv1a hash;
  for (const auto& point : points) {
    hash.add32(std::bit_cast<std::uint32_t>(point.x));
    hash.add32(std::bit_cast<std::uint32_t>(point.y));
  }
  return hash.value();
}

struct SkewCase {
  ScanLayout layout;
  std::uint32_t skew_bits;
  std::uint64_t points, straightened;
};

// A4 at 150 dpi with a lid on every side, small skews either way that land on
// both sides of the 0.2-degree bound, the ends of the search range, odd and
// landscape sizes, a page smaller than the copy (enlarged), a page that is its
// own copy, and pages with too few dark pixels.
const SkewCase skew_cases[] = {
    {{1275, 1754, PixelFormat::rgb8, 1.5, 20, 25, 30, 35}, 1069547520u, 0xfb63ec84ff7eaed8, 0xc27db9198a2f248a},
    {{1275, 1754, PixelFormat::grey8, -1.5, 20, 25, 30, 35, 235, 30, 2},
     3217031168u, 0xfcb9547ab4955d45, 0x9917db1c25a8961a},
    {{901, 1237, PixelFormat::grey8, 0.3, 0, 0, 0, 0, 240, 40, 3}, 1050253722u, 0x28b0c19fcc6f9397, 0xb20b4d97b8d8e5cf},
    {{901, 1237, PixelFormat::rgb8, -0.3, 0, 0, 0, 0, 240, 40, 4}, 3197737370u, 0x0d6925e2a3ea0d72, 0x800a8392653b8350},
    {{1003, 777, PixelFormat::rgb8, 4.8, 9, 0, 14, 3, 228, 20, 5}, 1083808154u, 0x0a6e4ff2b85d092a, 0x4a1c911d1ef6d106},
    {{777, 1003, PixelFormat::grey8, -4.8, 0, 11, 0, 7, 250, 60, 6},
     3231291802u, 0x98537b5aee0247be, 0xc1b08f0215ccb857},
    {{613, 451, PixelFormat::grey8, 2.7, 5, 5, 5, 5, 245, 35, 7}, 1076677837u, 0x4ef396ddefe45014, 0x124ed3da16bf0342},
    {{1200, 1200, PixelFormat::grey8, 0.0, 0, 0, 0, 0, 240, 40, 8}, 0u, 0xaea2c88ec2b849f0, 0x23cacd9d88b2334e},
    {{1200, 900, PixelFormat::rgb8, -3.3, 0, 0, 0, 0, 240, 40, 9}, 3226678067u, 0xa69376432e31c7fb, 0x802cd17679666806},
    {{37, 53, PixelFormat::grey8, 3.0, 0, 0, 0, 0, 240, 40, 10}, 3231501517u, 0x09df9e2ed09d974f, 0xd46d3ff91ad26474},
    {{1501, 899, PixelFormat::rgb8, 1.0, 0, 0, 0, 0, 240, 240, 11, false},
     1058642330u, 0x12418531d78a0765, 0x7ce1196192c3e198},
};

TEST(DeskewIdentity, EstimateAndRotationGiveTheRecordedResults) {
  for (const SkewCase& c : skew_cases) {
    const Image page = test::scanned_page(c.layout);
    const Image copy = to_grey(fitted_copy(page, 1200));
    const std::uint64_t points = digest(dark_point_list(copy, otsu_threshold(copy)));
    const std::uint32_t skew_bits = std::bit_cast<std::uint32_t>(estimate_skew(page));
    const std::uint64_t straightened = fnv1a(deskew_page(page));
    EXPECT_EQ(hex(points), hex(c.points)) << label(c.layout) << " dark points";
    EXPECT_EQ(skew_bits, c.skew_bits) << label(c.layout) << " skew " << std::bit_cast<float>(skew_bits);
    EXPECT_EQ(hex(straightened), hex(c.straightened)) << label(c.layout) << " straightened";
  }
}

struct RotationCase {
  std::uint32_t width, height;
  unsigned channels;
  float degrees;
  float cx, cy;  // as fractions of the size
  std::uint64_t turned;
};

// Beyond the deskew range too: large turns leave many target pixels with some
// or all neighbours outside, and off-centre pivots move the white corners.
const RotationCase rotation_cases[] = {
    {1001, 1403, 3, 1.5f, 0.5f, 0.5f, 0x8664428db91b97dc},   {1001, 1403, 1, -1.5f, 0.5f, 0.5f, 0xbb2e703d3611a52c},
    {517, 389, 3, 4.9f, 0.5f, 0.5f, 0x25f27082e56f751f},     {517, 389, 1, -4.9f, 0.5f, 0.5f, 0x378931470bb727f5},
    {333, 211, 3, 37.0f, 0.3f, 0.7f, 0x857ee4dfcb05a078},    {333, 211, 1, -61.0f, 0.9f, 0.1f, 0xc5dd09c33a14ee1d},
    {250, 250, 3, 90.0f, 0.5f, 0.5f, 0xcb26134a89f08ada},    {250, 250, 1, 180.0f, 0.5f, 0.5f, 0xa0959019ffc1c90c},
    {7, 5, 3, 12.0f, 0.5f, 0.5f, 0x7e4f9bee672b1e3a},        {7, 5, 1, -12.0f, 0.5f, 0.5f, 0xe85e34e9447ef34e},
    {1, 9, 3, 0.3f, 0.5f, 0.5f, 0x9d3c640f6618432b},         {9, 1, 1, 0.3f, 0.5f, 0.5f, 0xfa50360e1edc9eae},
    {2, 2, 3, 0.0f, 0.5f, 0.5f, 0x55b6826d6b366805},         {640, 17, 1, 0.25f, 0.5f, 0.5f, 0x03a38afbb7c21ba7},
};

TEST(DeskewIdentity, RotationGivesTheRecordedPixels) {
  for (const RotationCase& c : rotation_cases) {
    const PixelFormat format = c.channels == 1 ? PixelFormat::grey8 : PixelFormat::rgb8;
    const Image page = test::make_pattern(c.width, c.height, format, [](std::uint32_t x, std::uint32_t y, unsigned ch) {
      return static_cast<std::uint8_t>((x * 37 + y * 101 + ch * 71 + (x * y) % 13) & 0xFF);
    });
    const float theta = c.degrees * -0.017453292f;
    Image turned = page;
    rotate_bilinear(page.pixels, c.channels, c.width, c.height, std::sin(theta), std::cos(theta),
                    static_cast<float>(c.width) * c.cx, static_cast<float>(c.height) * c.cy, turned.pixels);
    EXPECT_EQ(hex(fnv1a(turned)), hex(c.turned))
        << c.width << "x" << c.height << " " << c.channels << " channels " << c.degrees << " degrees";
  }
}

}  // namespace
}  // namespace vb
