/*
 * Renders stored pages to data URLs and checks the decoded result, for both the viewer's JPEG and
 * the grey PNG meant for OCR. The fixture stores synthetic images in a session, asks for a
 * rendering by id and keeps the encoded bytes beside the decoded pixels. Sizes and flat values are
 * compared as numbers, while byte equality shows that two requests take the same path. Together
 * the tests fix the order of work: adjust, turn, crop, then scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/codec.hpp"
#include "imaging/rotate_and_crop.hpp"
#include "imaging/transform.hpp"
#include "shell/page_render.hpp"
#include "shell/session.hpp"
#include "shell_fixtures.hpp"

namespace {

using vb::Image;
using vb::PageKind;
using vb::PixelFormat;
using vb::Session;

// `x` counts bytes, not pixels, so the channels of a colour pixel differ. Byte 100 of row 10 is
// (300 + 50) % 251 = 99.
Image pattern(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  Image image = *vb::make_image(w, h, format, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w * image.channels(); ++x) {
      image.row(y)[x] = static_cast<std::uint8_t>((x * 3 + y * 5) % 251);
    }
  }
  return image;
}

struct Decoded {
  std::string file;
  Image image;
};

// Uses EXPECT because the ASSERT macros return void and cannot stand in a function that returns a
// value.
Decoded decode_url(const vb::Result<std::string>& url, std::string_view mime) {
  EXPECT_TRUE(url) << url.error();
  Decoded d;
  d.file = vb::test::data_url_bytes(*url, mime);
  d.image = *vb::decode_image(d.file);
  return d;
}

class Rendering : public testing::Test {
 protected:
  // Declared before the session, so the folder exists when the session is built and is removed
  // after the session has gone.
  vb::test::TempDir dir;
  Session session{dir.path};

  std::uint32_t store_jpeg(const Image& image, float dpi, PageKind kind = PageKind::Color) {
    return *session.store(kind, dpi, {}, *vb::encode_jpeg(image, 95, true, dpi));
  }
  // The black-and-white kind is the one the session files as PNG. PNG is lossless, so tests can
  // rely on exact pixels.
  std::uint32_t store_png(const Image& image, float dpi) {
    return *session.store(PageKind::BlackWhite, dpi, {}, *vb::encode_png(image));
  }
  // A missing adjustment becomes {0, 0}, so a plain call and an explicit zero adjustment build the
  // same request.
  Decoded render(std::uint32_t id, std::int32_t rot, std::uint32_t size, std::optional<vb::Crop> crop = {},
                 std::optional<vb::Adjust> adj = {}) {
    return decode_url(vb::render(session, id, {rot, crop, adj.value_or(vb::Adjust{0, 0})}, size), "image/jpeg");
  }
  Decoded ocr(std::uint32_t id, std::uint32_t max_dim, std::int32_t rot = 0, std::optional<vb::Crop> crop = {},
              std::optional<vb::Adjust> adj = {}) {
    return decode_url(vb::ocr_source(session, id, {rot, crop, adj.value_or(vb::Adjust{0, 0})}, max_dim), "image/png");
  }
};

TEST_F(Rendering, FitsTheBoxWithinItsLimits) {
  const std::uint32_t id = store_jpeg(pattern(300, 200, PixelFormat::rgb8), 300);
  struct Case {
    std::uint32_t size, w, h;
  };
  // The size is held between 64 and 4000 and becomes the longer side, enlarging if needed. The
  // other side is rounded: 64 * 200 / 300 = 42.67 gives 43, and 4000 * 200 / 300 = 2666.67 gives
  // 2667.
  for (const Case c : {Case{600, 600, 400}, Case{10, 64, 43}, Case{0, 64, 43}, Case{5000, 4000, 2667},
                       Case{400, 400, 267}, Case{300, 300, 200}}) {
    const Decoded d = render(id, 0, c.size);
    EXPECT_EQ(d.image.width, c.w) << c.size;
    EXPECT_EQ(d.image.height, c.h) << c.size;
  }
}

TEST_F(Rendering, QuarterTurnsAgreeAndOtherAnglesDoNothing) {
  const std::uint32_t id = store_jpeg(pattern(300, 200, PixelFormat::rgb8), 300);
  // -90, 270 and 630 are the same turn modulo 360, so their files must match byte for byte.
  const std::string minus90 = render(id, -90, 600).file;
  EXPECT_EQ(render(id, 270, 600).file, minus90);
  EXPECT_EQ(render(id, 630, 600).file, minus90);
  const Decoded turned = render(id, 270, 600);
  // A 300 x 200 page turned is 200 x 300, which doubles to fill the box of 600.
  EXPECT_EQ(turned.image.width, 400u);
  EXPECT_EQ(turned.image.height, 600u);
  // An angle that is not a multiple of 90 is ignored, not rounded to the nearest turn.
  EXPECT_EQ(render(id, 45, 600).file, render(id, 0, 600).file);
  EXPECT_NE(render(id, 90, 600).file, minus90);
}

TEST_F(Rendering, WritesABaselineFullChromaJpegAtQuality75) {
  // A grey page is sent to the viewer in colour too.
  const std::uint32_t id = store_jpeg(pattern(120, 80, PixelFormat::grey8), 300, PageKind::Gray);
  const Decoded d = render(id, 0, 120);
  EXPECT_EQ(d.image.format, PixelFormat::rgb8);
  const std::string& jpeg = d.file;
  // FF C0 opens a baseline frame header and FF C2 a progressive one.
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(jpeg.find("\xFF\xC2"), std::string::npos);
  // After the marker come two bytes of length, one of precision and four of height and width,
  // which puts the component count at offset 9.
  ASSERT_EQ(jpeg[sof + 9], 3);  // components
  // Three bytes describe a component, the second being its sampling factors. 0x11 is 1 x 1, so
  // chroma keeps full resolution.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(jpeg[sof + 11 + 3 * c], 0x11) << c;
  // The quantisation tables are those of quality 75 (and differ from 74's).
  const auto tables = [](const std::string& file) {
    // Cuts out the bytes from the first quantisation table to the frame header. They depend on the
    // quality and not on the picture, so a small flat image can serve as the reference.
    const std::size_t dqt = file.find("\xFF\xDB");
    const std::size_t sof_at = file.find("\xFF\xC0");
    return file.substr(dqt, sof_at - dqt);
  };
  const Image rgb = *vb::make_image(16, 16, PixelFormat::rgb8, 9);
  EXPECT_EQ(tables(jpeg), tables(*vb::encode_jpeg(rgb, 75, true, 96)));
  EXPECT_NE(tables(jpeg), tables(*vb::encode_jpeg(rgb, 74, true, 96)));
}

TEST_F(Rendering, CropsTheTurnedPage) {
  const Image page = pattern(101, 50, PixelFormat::grey8);
  const std::uint32_t id = store_png(page, 300);
  const Image stored = *vb::decode_png(*vb::encode_png(page));
  // Columns 50 to 100 are 51 x 50, fitted into the smallest box of 64.
  const Decoded part = render(id, 0, 64, vb::Crop{0.5f, 0, 2, 1});
  EXPECT_EQ(part.image.width, 64u);
  EXPECT_EQ(part.image.height, 63u);
  // Builds the same picture straight from the imaging functions; equal bytes mean the pixel range
  // is exact.
  const auto columns = vb::jpeg_data_url(vb::crop(stored, 50, 0, 51, 50), 64);
  EXPECT_EQ(part.file, vb::test::data_url_bytes(*columns, "image/jpeg"));
  // A start at the far edge is pulled back to the last pixel, and a zero size grows to one pixel.
  const Decoded pixel = render(id, 0, 64, vb::Crop{1, 1, 0, 0});
  EXPECT_EQ(pixel.image.width, 64u);
  EXPECT_EQ(pixel.image.height, 64u);
  // The single bottom-right pixel, blown up: flat, its value.
  const std::uint8_t corner = stored.row(49)[100];
  for (std::uint8_t v : pixel.image.pixels) EXPECT_NEAR(v, corner, 1);
  // NaN fractions count as 0, so the whole page is kept.
  const float nan = std::nanf("");
  // The box of 101 equals the page's width, so no scaling hides a difference.
  EXPECT_EQ(render(id, 0, 101, vb::Crop{nan, nan, 1, 1}).file, render(id, 0, 101).file);
}

TEST_F(Rendering, AppliesBrightnessAndContrastBeforeTurning) {
  const std::uint32_t id = store_jpeg(*vb::make_image(80, 40, PixelFormat::grey8, 100), 300, PageKind::Gray);
  struct Case {
    std::optional<vb::Adjust> adj;
    int value;
  };
  // Brightness 10 adds about 12.8, and 500 is limited to 100, which adds 128. Contrast scales the
  // distance from 128: -100 flattens it to 128, and 100 doubles it, 128 - 2 * 28 = 72. The
  // tolerance of 1 allows for rounding and JPEG loss.
  for (const Case& c : {Case{std::nullopt, 100}, Case{vb::Adjust{0, 0}, 100}, Case{vb::Adjust{10, 0}, 112},
                        Case{vb::Adjust{0, -100}, 128}, Case{vb::Adjust{500, 0}, 228},
                        Case{vb::Adjust{0, 100}, 72}}) {
    const Decoded d = render(id, 90, 80, std::nullopt, c.adj);
    // The 80 x 40 page stands upright after the turn and already fits the box of 80.
    EXPECT_EQ(d.image.width, 40u);
    for (std::uint8_t v : d.image.pixels) ASSERT_NEAR(v, c.value, 1) << (c.adj ? (*c.adj)[0] : -1);
    const Decoded o = ocr(id, 4200, 0, std::nullopt, c.adj);
    for (std::uint8_t v : o.image.pixels) ASSERT_NEAR(v, c.value, 1);
  }
  EXPECT_EQ(render(id, 0, 80, std::nullopt, vb::Adjust{0, 0}).file, render(id, 0, 80).file);
}

TEST_F(Rendering, OcrSourceBringsPagesTo300DpiGrey) {
  // A 600-dpi A4-like page, stored grey to keep the fixture quick.
  const std::uint32_t id = store_jpeg(pattern(5100, 7020, PixelFormat::grey8), 600, PageKind::Gray);
  // 600 dpi is halved to 300, giving 2550 x 3510, which is below the limit of 4200.
  const Decoded full = ocr(id, 4200);
  EXPECT_EQ(full.image.width, 2550u);
  EXPECT_EQ(full.image.height, 3510u);
  ASSERT_GT(full.file.size(), 26u);
  // An 8-byte signature, 8 bytes of chunk header and 8 of width and height come first, so the bit
  // depth is at 24 and the colour type at 25.
  EXPECT_EQ(full.file[24], 8);  // bit depth
  EXPECT_EQ(full.file[25], 0);  // colour type grey
  // A limit of 10 is raised to 64, and 64 * 5100 / 7020 = 46.5 less a trifle gives 46.
  const Decoded small = ocr(id, 10);
  EXPECT_EQ(small.image.width, 46u);
  EXPECT_EQ(small.image.height, 64u);
  // The turned page is 7020 x 5100; its left half is 3510 x 5100, halved to 1755 x 2550. Cropping
  // before the turn would give other sides.
  const Decoded turned = ocr(id, 4200, 90, vb::Crop{0, 0, 0.5f, 1});
  EXPECT_EQ(turned.image.width, 1755u);
  EXPECT_EQ(turned.image.height, 2550u);
}

TEST_F(Rendering, OcrSourceWeighsColoursAndLeavesLowResolutionsSharp) {
  struct Case {
    std::uint8_t r, g, b;
    int grey;
  };
  // The weights are about 0.21 for red, 0.71 for green and 0.07 for blue, so pure green comes out
  // far lighter than pure blue.
  for (const Case c : {Case{255, 0, 0, 54}, Case{0, 255, 0, 182}, Case{0, 0, 255, 18}}) {
    Image page = *vb::make_image(90, 60, PixelFormat::rgb8, 0);
    for (std::size_t i = 0; i < page.pixels.size(); i += 3) {
      page.pixels[i] = c.r;
      page.pixels[i + 1] = c.g;
      page.pixels[i + 2] = c.b;
    }
    // The resolutions lie on both sides of the 150 dpi limit and above 300. A flat page must keep
    // its grey whether or not it is softened or scaled.
    for (const float dpi : {100.0f, 300.0f, 400.0f}) {
      const std::uint32_t id = *session.store(PageKind::BlackWhite, dpi, {}, *vb::encode_png(page));
      const Decoded d = ocr(id, 4200);
      EXPECT_EQ(d.image.format, PixelFormat::grey8);
      for (std::uint8_t v : d.image.pixels) ASSERT_NEAR(v, c.grey, 1) << dpi << " " << int(c.r);
    }
  }
  // Below 150 dpi nothing is softened: a hard edge stays hard.
  Image edge = *vb::make_image(40, 20, PixelFormat::grey8, 0);
  for (std::uint32_t y = 0; y < 20; ++y) std::fill(edge.row(y) + 20, edge.row(y) + 40, 255);
  // Both pages have the same pixels and differ only in recorded dpi, so a difference in output
  // comes from that number.
  const std::uint32_t sharp = store_png(edge, 100);
  const std::uint32_t soft = store_png(edge, 300);
  EXPECT_EQ(ocr(sharp, 4200).image.pixels, edge.pixels);
  const Image blurred = ocr(soft, 4200).image;
  // Columns 19 and 20 meet at the edge: softening lets white into the black side and black into
  // the white side.
  EXPECT_GT(blurred.row(10)[19], 0);
  EXPECT_LT(blurred.row(10)[20], 255);
}

TEST(JpegDataUrl, EnlargesSmallImagesAndUsesTheStandardAlphabet) {
  const Image tiny = *vb::make_image(2, 1, PixelFormat::grey8, 200);
  const auto url = vb::jpeg_data_url(tiny, 600);
  ASSERT_TRUE(url);
  // `/9j/` is the Base64 form of FF D8 FF, the bytes that open a JPEG.
  ASSERT_TRUE(url->starts_with("data:image/jpeg;base64,/9j/"));
  // The search starts after the 23-character prefix, whose colon, semicolon and comma are outside
  // the alphabet. The URL-safe `-` and `_` would be reported.
  EXPECT_EQ(url->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 23),
            std::string::npos);
  const Image back = *vb::decode_image(vb::test::data_url_bytes(*url, "image/jpeg"));
  EXPECT_EQ(back.width, 600u);
  EXPECT_EQ(back.height, 300u);
}

}  // namespace
