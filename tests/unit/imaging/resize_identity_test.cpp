// Every scaler's output is pinned byte for byte: the statistics of the page
// pipeline are taken on fitted copies, so a faster scaler must give exactly
// the same pixels. The digests were recorded from the straightforward
// two-pass implementation; a change here means the results changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image_digest.hpp"
#include "imaging/resize.hpp"

namespace {

using vb::Image;
using vb::PixelFormat;
using vb::ResizeFilter;
using vb::test::fnv1a;
using vb::test::hex;

// Gradients, hard black/white edges (which make Lanczos overshoot and clamp)
// and noise, so that every weight of every tap shows in the result.
Image synthetic(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  // Dereferenced without a check, so the tables may only hold sizes that make_image accepts.
  Image image = *vb::make_image(width, height, format, 0);
  // The seed depends on the size alone, so every run builds the same image. It must not be 0,
  // since the shifts below would then yield 0 for ever; the sizes in the tables are far too small
  // to cancel the constant.
  std::uint32_t noise = 0x9e3779b9u ^ (width * 7919u + height);
  const unsigned channels = image.channels();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = image.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      for (unsigned c = 0; c < channels; ++c) {
        // A 32-bit xorshift step. It runs for every sample, whether or not the value is used, so
        // the sequence depends only on the position. Changing the shifts, their order or the loop
        // order changes the images and with them every recorded digest.
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // The gradient wraps at 256, which adds sharp jumps to the slopes. At width 97, x = 50 and
        // c = 1, row 20 gives 130 + 60 + 60 = 250, while row 22 gives 256 and so 0.
        std::uint32_t v = (x * 255 / (width + 1) + y * 3 + c * 60) & 0xFF;
        // Blocks of 5 × 7 pixels, one in four along each axis, become a checkerboard of single
        // black and white pixels, the same in all channels.
        if ((x / 5 + y / 7) % 4 == 0) v = ((x + y) % 2) != 0 ? 255 : 0;
        // About one sample in eight becomes noise. The value comes from the top byte, apart from
        // the three low bits that made the choice, and is set last so that it also breaks up the
        // checkerboard.
        if ((noise & 7) == 0) v = noise >> 24;
        row[x * channels + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return image;
}

struct Size {
  std::uint32_t width, height;
};


// Sources and targets: shrinking and enlarging on each axis, one axis kept,
// single pixels and single lines, odd ratios and an A4 page's fitted copy.
struct ScaleCase {
  Size from, to;
  // The table fills these by position, so the order of the fields must not change: grey then rgb,
  // for the triangle filter, Lanczos and the thumbnail in turn.
  std::uint64_t grey_triangle, rgb_triangle, grey_lanczos, rgb_lanczos, grey_thumbnail, rgb_thumbnail;
};

// Where 97 × 61 is scaled to itself, and where a single pixel is enlarged, the three methods share
// one digest for each format: the choice of filter must make no difference there.
const ScaleCase scale_cases[] = {
    {{97, 61}, {40, 25},
     0x191005962bc158be, 0x35127c05a3eb3779, 0x6098861e8a6d8875,
     0xa4df3b4095ae228c, 0x4006700000180f73, 0x8054cdfbcb1bc63f},
    {{97, 61}, {9, 3},
     0x59b8e69a229460dc, 0x8e888493c7fba670, 0xe58341f20688f87d,
     0x4dfbe32db2ca7733, 0x2e58cd18ce9eabfe, 0x91456a45ee7c70a0},
    {{97, 61}, {1, 1},
     0x7360b1582dbcfd02, 0x9b24dd3788474a58, 0x7360b0582dbcfb4f,
     0xb7e75b37995a59f7, 0x735fc6582dbb6db1, 0xd0a5ff3b9db919a3},
    {{97, 61}, {300, 200},
     0x8ab4c6c6996a811b, 0xe07fa3336c42e829, 0x58c0611e13d277a8,
     0xc95d76ed09878482, 0xd15b399372bf9ed6, 0xccb2f1fb107e409f},
    {{97, 61}, {97, 30},
     0x4575d633b747f398, 0xfe951322077c4af9, 0xeea0f4cc550ba10e,
     0x09ba6eef85bd73a6, 0x227a8529bd2fcdbc, 0x1c733ccc6c4f3dac},
    {{97, 61}, {31, 61},
     0x6b6983d9cdcb5dd4, 0x367582fc200d6c34, 0xcfb67bd6f1abc8a8,
     0xf7d756051505ce7a, 0xbb335442a260efe5, 0xc1d9060c13970302},
    {{97, 61}, {97, 61},
     0xd99b7c111e53531e, 0xa212e4bfbc610c61, 0xd99b7c111e53531e,
     0xa212e4bfbc610c61, 0xd99b7c111e53531e, 0xa212e4bfbc610c61},
    {{97, 61}, {200, 20},
     0x9c1e3c97595314f5, 0x6e12d89e3c4f9337, 0xd834602a37a2e3ae,
     0x41250ce1321a6b55, 0xf4beaf7cbf959cf2, 0x57a1d2d01aa9ee59},
    {{97, 61}, {30, 150},
     0xd5a9d75da16ae12b, 0x603b6b5b1e4b6698, 0x46e83803e6b3eb92,
     0xa21552c0c1afe2fb, 0x1850ad4239b557b7, 0xa8f435ccd3b5dd70},
    {{97, 61}, {96, 62},
     0x817fd8d899d9ec3c, 0x54548d62940f480a, 0xfddb3b93c32d38af,
     0xbb2854923ef8330f, 0x94462b6a34ca9b9a, 0xc4e7474281cb4d35},
    {{1, 1}, {13, 7},
     0x72346cf2c1bde36a, 0xb367f16985bc7a35, 0x72346cf2c1bde36a,
     0xb367f16985bc7a35, 0x72346cf2c1bde36a, 0xb367f16985bc7a35},
    {{1, 50}, {3, 17},
     0x2ae6cb644bbda846, 0x88e33ce352d60467, 0x1c1be10f091edef4,
     0x4d337221c665be38, 0xc29e054cd09a1b15, 0x083fec35a93b673b},
    {{50, 1}, {17, 3},
     0x94cf962bbb5b1354, 0x9db84663477437bc, 0x2a092b07e53d9441,
     0xa28f04b77a5b6728, 0x1a549beda402e166, 0xac981249fd56b7c4},
    {{2, 2}, {1, 5},
     0xb4d31329d0fb6b50, 0x1915a46fb9877ff7, 0xb4d31329d0fb6b50,
     0xf524e9a771992be7, 0xb4d31329d0fb6b50, 0x5fcfde1363a7778d},
    {{255, 351}, {29, 40},
     0x92794dcc6fc651b3, 0xdc3ebff6387da1a1, 0xb8dafc7415c09031,
     0x2a193a49da95831a, 0x10effcb0c9c933fc, 0x7158d6cc93dea520},
    {{637, 877}, {291, 400},
     0x05a0e2c1dae053aa, 0x281f6c6a74fc494e, 0xf71ee740c422f0b7,
     0xa16075acc784f2a2, 0x0ea8311763bf0ebb, 0x057e4b9097c41c93},
    {{637, 877}, {436, 600},
     0xe3a0eaef116ea181, 0xc3f7aeb6ce5ec43f, 0x1cfaf030a487a9e3,
     0x03c30f408d7b3486, 0xb0754c304ae9eb7c, 0x1150c1622e764986},
    {{637, 877}, {872, 1200},
     0xa5e015449e9dbcda, 0x1bf53d96df73beb4, 0x5c0a940545301728,
     0x87651c2dcacd556b, 0xd3b5a63abbf06ab3, 0xb6032bbcdffd8f84},
    {{1275, 1754}, {291, 400},
     0xde5920d676c880ba, 0xba81b0b7c340acf1, 0xb2234d5953e071d5,
     0x453cf7b53d516e8c, 0x130f9528c14b0fb2, 0x10542260142e77c1},
    {{1275, 1754}, {582, 800},
     0x42f04c9a70467d8f, 0xffa12ad18d360589, 0x272443c2f5e95aff,
     0xfbc09e57284e1c90, 0xd430e0e97c59cb1d, 0x021d189b47628528},
};

TEST(ResizeIdentity, ScalersGiveTheRecordedPixels) {
  for (const ScaleCase& c : scale_cases) {
    // The pattern depends only on size and format, so all rows starting from 97 × 61 scale the
    // same two sources and differ only in the target.
    const Image grey = synthetic(c.from.width, c.from.height, PixelFormat::grey8);
    const Image rgb = synthetic(c.from.width, c.from.height, PixelFormat::rgb8);
    const std::string label = std::to_string(c.from.width) + "x" + std::to_string(c.from.height) + " to " +
                              std::to_string(c.to.width) + "x" + std::to_string(c.to.height);
    const auto check = [&](const char* what, const Image& out, std::uint64_t expected) {
      // Compared as hex text, so that a failure prints both digests in the notation of the table.
      // EXPECT lets the run go on, so one pass reports every scaler and size that changed. The
      // digest also covers width, height and format, so an output of the wrong shape fails as
      // well.
      EXPECT_EQ(hex(fnv1a(out)), hex(expected)) << label << " " << what;
    };
    check("grey triangle", vb::resize(grey, c.to.width, c.to.height, ResizeFilter::triangle), c.grey_triangle);
    check("rgb triangle", vb::resize(rgb, c.to.width, c.to.height, ResizeFilter::triangle), c.rgb_triangle);
    check("grey lanczos3", vb::resize(grey, c.to.width, c.to.height, ResizeFilter::lanczos3), c.grey_lanczos);
    check("rgb lanczos3", vb::resize(rgb, c.to.width, c.to.height, ResizeFilter::lanczos3), c.rgb_lanczos);
    // The thumbnail takes no filter argument, and its digests differ from both filters in most
    // rows, so it needs columns of its own.
    check("grey thumbnail", vb::thumbnail(grey, c.to.width, c.to.height), c.grey_thumbnail);
    check("rgb thumbnail", vb::thumbnail(rgb, c.to.width, c.to.height), c.rgb_thumbnail);
  }
}

// Blur sizes cover the uniform interior path, images narrower than the
// kernel, and a radius clamped to the image size.
struct BlurCase {
  Size size;
  // The fractional values used, 1.25 and 0.625, are exact in binary, so the blur receives
  // precisely the sigma written in the table.
  float sigma;
  std::uint64_t grey, rgb;
};

// The first three rows vary sigma on one image. 5 × 5 and 9 × 2 leave little or no room away from
// the borders, 1 × 1 has no neighbours at all, and 40 × 30 with sigma 40 is the case of the
// clamped radius.
const BlurCase blur_cases[] = {
    {{97, 61}, 1.25f, 0x8b5b16456118c120, 0x58fcf88b3f96f079},
    {{97, 61}, 0.625f, 0xb6230db24a26b278, 0xc7b3b7ec0886ef1b},
    {{97, 61}, 3.0f, 0x86d5f4bc7d4d693b, 0xaa06c8c119b25988},
    {{5, 5}, 1.25f, 0x15208a07b655dcf2, 0xe0e920e7f49a3b3b},
    {{9, 2}, 1.25f, 0x1845e2b43549cb51, 0xe91cf71c226a8e01},
    {{1, 1}, 1.25f, 0x73602f582dbc201c, 0x008b523a05861b7d},
    {{40, 30}, 40.0f, 0xbd90766720ac0861, 0xf0666c52b7add8d1},
    {{637, 877}, 1.25f, 0x4365714f25d3dc0a, 0x3b06c0df454a7640},
};

TEST(ResizeIdentity, BlurGivesTheRecordedPixels) {
  for (const BlurCase& c : blur_cases) {
    // The size alone would not name a case, since 97 × 61 appears with three sigmas.
    // std::to_string prints six decimals, so 1.25 reads 1.250000.
    const std::string label =
        std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " sigma " + std::to_string(c.sigma);
    const Image grey = synthetic(c.size.width, c.size.height, PixelFormat::grey8);
    const Image rgb = synthetic(c.size.width, c.size.height, PixelFormat::rgb8);
    // Grey and rgb are pinned separately, so a change to the handling of just one layout shows
    // which one it is.
    EXPECT_EQ(hex(fnv1a(vb::gaussian_blur(grey, c.sigma))), hex(c.grey)) << label << " grey";
    EXPECT_EQ(hex(fnv1a(vb::gaussian_blur(rgb, c.sigma))), hex(c.rgb)) << label << " rgb";
  }
}

}  // namespace
