/*
 * Encodes and decodes JPEG and PNG images in memory and checks pixels, header fields and error
 * texts. JPEG output is read back twice: read_facts walks the raw segments for sampling, density
 * and tables, and decode_image supplies the pixels for a tolerant comparison. PNG output must
 * return exactly the same pixels. For PNG layouts that the encoder does not produce, make_png
 * assembles files by hand from chunk, zlib_stored and the checksum helpers. Broken files are made
 * by cutting or patching valid ones, and oversized ones by claiming huge sides in the header.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "image_fixtures.hpp"
#include "imaging/codec.hpp"

namespace {

using vb::Image;
using vb::PixelFormat;
using vb::test::at;

// --- A PNG writer of our own, for layouts our encoder never writes -------------

std::uint32_t crc32(std::string_view bytes) {
  // Bitwise CRC-32 as PNG requires it: the register starts with all bits set and is inverted at
  // the end. The loop variable is unsigned so that bytes above 127 are not sign-extended into the
  // register.
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void put32(std::string& out, std::uint32_t v) {
  // Writes the highest byte first, as PNG and the zlib checksum need: 300 becomes 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::string& png, std::string_view type, std::string_view data) {
  // The length field counts the data alone, while the CRC covers the type and the data but not the
  // length.
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  png += body;
  put32(png, crc32(body));
}

// zlib data in stored (uncompressed) deflate blocks.
std::string zlib_stored(std::string_view raw) {
  std::string out = "\x78\x01";
  std::size_t pos = 0;
  // The body runs at least once, so empty input still gets one final block of length 0 and the
  // stream stays well formed.
  do {
    // A stored block has a 16-bit length, so longer data is split. Input of 70000 bytes gives
    // blocks of 65535 and 4465, and only the second carries the final flag.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    out.push_back(pos + n == raw.size() ? 1 : 0);
    // The length goes out low byte first, followed by its complement, unlike the big-endian
    // checksum at the end.
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(~n & 0xFF));
    out.push_back(static_cast<char>((~n >> 8) & 0xFF));
    out.append(raw.substr(pos, n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the uncompressed bytes: a starts at 1 and sums the bytes, b sums the successive
  // values of a. A single byte 7 gives a = 8 and b = 8, stored as 00 08 00 08.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

// A PNG of the given header fields whose scanlines (filter byte 0 added) are
// `rows`; extra chunks go before the image data.
std::string make_png(std::uint32_t w, std::uint32_t h, int depth, int colour, const std::vector<std::string>& rows,
                     const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  // The three zeros are the compression method, the filter method and no interlacing. The sizes
  // are not checked against `rows`, which lets a test claim a size that the data does not have.
  ihdr += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
  chunk(png, "IHDR", ihdr);
  for (const auto& [type, data] : extra) chunk(png, type, data);
  std::string raw;
  for (const std::string& row : rows) {
    // Filter type 0 means that the row's bytes are stored as they are.
    raw.push_back(0);
    raw += row;
  }
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", "");
  return png;
}

// Builds the string byte by byte, so zeros inside the data are kept; a string literal converted
// from a char pointer would end at the first one.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// --- Reading JPEG headers ---------------------------------------------------------

struct JpegFacts {
  int sof = 0;  // 0xC0 baseline
  int components = 0;
  std::vector<int> sampling;  // h << 4 | v per component
  // Stays at -1 if no JFIF segment is found, which keeps that case apart from a stored unit of 0.
  int density_unit = -1;
  int x_density = 0;
  int y_density = 0;
  std::vector<std::string> quant_tables;
};

JpegFacts read_facts(std::string_view jpeg) {
  JpegFacts facts;
  // Skips the two-byte start marker, which has no length field.
  std::size_t pos = 2;
  auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  while (pos + 4 <= jpeg.size() && u8(pos) == 0xFF) {
    const int marker = u8(pos + 1);
    // The stored length includes its own two bytes but not the marker. The body is therefore
    // length - 2 bytes long, and the step to the next segment is 2 + length.
    const std::size_t length = u8(pos + 2) << 8 | u8(pos + 3);
    const std::string_view body = jpeg.substr(pos + 4, length - 2);
    // The explicit count of 5 keeps the terminating zero in the comparison. After those 5 bytes
    // come two version bytes, so the unit is at 7 and the densities at 8 and 10.
    if (marker == 0xE0 && body.starts_with(std::string_view("JFIF\0", 5))) {
      facts.density_unit = static_cast<unsigned char>(body[7]);
      facts.x_density = static_cast<unsigned char>(body[8]) << 8 | static_cast<unsigned char>(body[9]);
      facts.y_density = static_cast<unsigned char>(body[10]) << 8 | static_cast<unsigned char>(body[11]);
    } else if (marker == 0xDB) {
      facts.quant_tables.emplace_back(body);
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Frame headers use the markers C0 to CF except C4, C8 and CC, which have other meanings.
      // The body holds precision, height and width in bytes 0 to 4, the component count in byte 5,
      // then three bytes per component with the sampling in the middle: 7, 10, 13.
      facts.sof = marker;
      facts.components = static_cast<unsigned char>(body[5]);
      for (int c = 0; c < facts.components; ++c) facts.sampling.push_back(static_cast<unsigned char>(body[7 + 3 * c]));
    } else if (marker == 0xDA) {
      // Entropy-coded data follows the scan header and cannot be walked by segment lengths.
      break;
    }
    pos += 2 + length;
  }
  return facts;
}

Image photo(PixelFormat format) {
  return vb::test::make_pattern(48, 32, format, [](std::uint32_t x, std::uint32_t y, unsigned c) {
    // Slow waves suit JPEG, so its losses stay small enough for a tight error bound. The sum runs
    // from -46 to 174, so only the lower clamp takes effect, and c shifts the phase to make the
    // channels differ.
    return static_cast<std::uint8_t>(std::clamp(64.0 + 60 * std::sin(x / 6.0 + c) + 50 * std::cos(y / 5.0), 0.0, 255.0));
  });
}

double mean_error(const Image& a, const Image& b) {
  double sum = 0;
  // The loop is bounded by a alone, so b must hold at least as many samples, and a must not be
  // empty or the mean is 0 / 0.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  return sum / static_cast<double>(a.pixels.size());
}

TEST(EncodeJpeg, WritesBaselineWithTheAskedSampling) {
  struct Case {
    PixelFormat format;
    bool chroma444;
    std::vector<int> sampling;
  };
  for (const Case& c : {Case{PixelFormat::grey8, false, {0x11}}, Case{PixelFormat::grey8, true, {0x11}},
                        Case{PixelFormat::rgb8, false, {0x22, 0x11, 0x11}},
                        Case{PixelFormat::rgb8, true, {0x11, 0x11, 0x11}}}) {
    const Image image = photo(c.format);
    const auto jpeg = vb::encode_jpeg(image, 90, c.chroma444, 300.0f);
    ASSERT_TRUE(jpeg) << jpeg.error();
    const JpegFacts facts = read_facts(*jpeg);
    EXPECT_EQ(facts.sof, 0xC0);
    // For colour, 0x22 against 0x11 means chroma at half the width and height, and three times
    // 0x11 means full resolution. Grey has a single component, so the chroma flag changes nothing
    // there.
    EXPECT_EQ(facts.sampling, c.sampling);
    EXPECT_EQ(facts.density_unit, 1);
    EXPECT_EQ(facts.x_density, 300);
    EXPECT_EQ(facts.y_density, 300);
    const auto back = vb::decode_image(*jpeg);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->format, c.format);
    EXPECT_EQ(back->width, 48u);
    EXPECT_EQ(back->height, 32u);
    // JPEG is lossy, so the pixels are compared by mean error and not one by one.
    EXPECT_LT(mean_error(*back, image), 3.0);
  }
}

TEST(EncodeJpeg, ClampsQualityAndDensity) {
  const Image image = photo(PixelFormat::rgb8);
  auto encode = [&](std::uint8_t quality, float dpi) { return *vb::encode_jpeg(image, quality, false, dpi); };
  // Qualities below 10 act as 10 and those above 100 as 100. That 11 differs from 10 shows the
  // lower bound is no higher than 10.
  EXPECT_EQ(encode(0, 300), encode(10, 300));
  EXPECT_EQ(encode(5, 300), encode(10, 300));
  EXPECT_EQ(encode(255, 300), encode(100, 300));
  EXPECT_NE(encode(11, 300), encode(10, 300));
  EXPECT_NE(read_facts(encode(50, 300)).quant_tables, read_facts(encode(75, 300)).quant_tables);
  struct Case {
    float dpi;
    int density;
  };
  // The density field has 16 bits, so values are rounded and then held within 1 to 65535. A half
  // rounds up, 200.5 to 201; a NaN must end as 1, not as an arbitrary integer.
  for (const Case c : {Case{299.6f, 300}, Case{0.0f, 1}, Case{100000.0f, 65535}, Case{200.5f, 201},
                       Case{-5.0f, 1}, Case{std::nanf(""), 1}, Case{INFINITY, 65535}}) {
    const JpegFacts facts = read_facts(encode(75, c.dpi));
    EXPECT_EQ(facts.x_density, c.density) << c.dpi;
    EXPECT_EQ(facts.y_density, c.density) << c.dpi;
  }
}

TEST(EncodeJpeg, RefusesSidesBeyondSixteenBits) {
  for (const auto& [w, h] : {std::pair{65536u, 1u}, std::pair{1u, 65536u}, std::pair{70000u, 2u}}) {
    const Image image = *vb::make_image(w, h, PixelFormat::grey8);
    const auto jpeg = vb::encode_jpeg(image, 75, false, 300);
    ASSERT_FALSE(jpeg);
    EXPECT_EQ(jpeg.error(), "number too large to fit in target type");
  }
  // Below the limit the encoder's own message comes through.
  const auto wide = vb::encode_jpeg(*vb::make_image(65535, 1, PixelFormat::grey8), 75, false, 300);
  // 65535 still fits in 16 bits, so the failure comes from libjpeg, whose own limit for a side is
  // 65500.
  ASSERT_FALSE(wide);
  EXPECT_NE(wide.error().find("65500"), std::string::npos) << wide.error();
}

TEST(DecodeJpeg, BrokenFilesGiveErrorTexts) {
  const std::string jpeg = *vb::encode_jpeg(photo(PixelFormat::rgb8), 80, false, 300);
  const auto truncated = vb::decode_image(std::string_view(jpeg).substr(0, jpeg.size() / 2));
  ASSERT_FALSE(truncated);
  EXPECT_FALSE(truncated.error().empty());
  // 40 bytes end inside the headers, before any picture data.
  const auto header_only = vb::decode_image(std::string_view(jpeg).substr(0, 40));
  ASSERT_FALSE(header_only);
  // This begins with the JPEG signature but has no valid segments after it, whereas the next input
  // has a signature that is not recognised at all.
  const auto garbage = vb::decode_image("\xFF\xD8\xFF\x01garbage");
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().empty());
  const auto unknown = vb::decode_image("GIF89a");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "The image format could not be determined");
  EXPECT_FALSE(vb::decode_image(""));
}

// A file cut short that still ends with its end marker: libjpeg would only
// warn and fill the missing scan lines with grey.
TEST(DecodeJpeg, AFileCutShortBeforeItsEndMarkerIsAnError) {
  const struct {
    PixelFormat format;
    double kept;  // share of the file before the end marker
  } cases[] = {{PixelFormat::rgb8, 0.25}, {PixelFormat::rgb8, 0.9}, {PixelFormat::grey8, 0.5}};
  for (const auto& c : cases) {
    // Large enough that every cut lands inside the picture data, past the headers.
    const Image page = vb::test::make_pattern(400, 300, c.format, [](std::uint32_t x, std::uint32_t y, unsigned ch) {
      return static_cast<std::uint8_t>((x * 7 + y * 13 + ch * 50) % 256);
    });
    const std::string jpeg = *vb::encode_jpeg(page, 80, false, 300);
    // Appending the end marker makes the cut look like a regular end of file, so only the missing
    // picture data can reveal it.
    const std::string cut = jpeg.substr(0, static_cast<std::size_t>(static_cast<double>(jpeg.size()) * c.kept)) + "\xFF\xD9";
    const auto decoded = vb::decode_image(cut);
    ASSERT_FALSE(decoded) << c.kept;
    EXPECT_EQ(decoded.error(), "Corrupt JPEG data: premature end of data segment") << c.kept;
  }
  // The counterpart: a complete file must not trip the same check.
  EXPECT_TRUE(vb::decode_image(*vb::encode_jpeg(photo(PixelFormat::rgb8), 80, false, 300)));
}

TEST(DecodeJpeg, RefusesHugeImagesBeforeAllocating) {
  std::string jpeg = *vb::encode_jpeg(photo(PixelFormat::grey8), 80, false, 300);
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // 60000 x 60000 = 3.6 gigapixels in the frame header.
  jpeg[sof + 5] = static_cast<char>(0xEA);
  jpeg[sof + 6] = static_cast<char>(0x60);
  jpeg[sof + 7] = static_cast<char>(0xEA);
  jpeg[sof + 8] = static_cast<char>(0x60);
  const auto decoded = vb::decode_image(jpeg);
  ASSERT_FALSE(decoded);
  // The picture data still covers only 48 × 32 pixels, so the text is checked to tell a refusal by
  // size from a failure during decoding.
  EXPECT_NE(decoded.error().find("too large"), std::string::npos) << decoded.error();
}

TEST(EncodePng, GreyIsColourTypeZeroAndRgbTwo) {
  struct Case {
    PixelFormat format;
    int colour_type;
  };
  for (const Case c : {Case{PixelFormat::grey8, 0}, Case{PixelFormat::rgb8, 2}}) {
    for (const vb::PngEffort effort : {vb::PngEffort::fast, vb::PngEffort::standard}) {
      const Image image = photo(c.format);
      const auto png = vb::encode_png(image, effort);
      ASSERT_TRUE(png) << png.error();
      // The signature (8), the chunk length (4), the type (4), the IHDR data (13) and the CRC (4)
      // make 33 bytes. The type is thus at 12, the bit depth at 24 and the colour type at 25.
      ASSERT_GT(png->size(), 33u);
      EXPECT_EQ(png->substr(12, 4), "IHDR");
      EXPECT_EQ(png->at(24), 8);  // bit depth
      EXPECT_EQ(png->at(25), c.colour_type);
      const auto back = vb::decode_image(*png);
      ASSERT_TRUE(back) << back.error();
      EXPECT_EQ(back->format, c.format);
      EXPECT_EQ(back->pixels, image.pixels);
    }
  }
}

// Single pixels, single rows and columns, and noise whose compressed data
// spans several IDAT chunks all decode to the pixels that were written.
TEST(EncodePng, FastFilesDecodeToThePixelsWritten) {
  struct Case {
    std::uint32_t w, h;
    PixelFormat format;
  };
  for (const Case c : {Case{1, 1, PixelFormat::grey8}, Case{1, 1, PixelFormat::rgb8}, Case{37, 1, PixelFormat::rgb8},
                       Case{1, 29, PixelFormat::grey8}, Case{1300, 1100, PixelFormat::grey8},
                       Case{700, 650, PixelFormat::rgb8}}) {
    // A xorshift generator with a fixed seed, so each run sees the same noise. The seed must not
    // be 0, because the shifts and XORs would then yield 0 forever.
    std::uint32_t noise = 2463534242u;
    const Image image = vb::test::make_pattern(c.w, c.h, c.format, [&](auto, auto, auto) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      return static_cast<std::uint8_t>(noise >> 24);
    });
    const auto png = vb::encode_png(image);
    ASSERT_TRUE(png) << png.error();
    const auto back = vb::decode_png(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, c.w);
    EXPECT_EQ(back->height, c.h);
    EXPECT_EQ(back->format, c.format);
    EXPECT_EQ(back->pixels, image.pixels) << c.w << "x" << c.h;
    // Only the two large cases pass this bound, with 1430000 and 1365000 samples. Noise hardly
    // compresses, so their data has to spread over more than one chunk.
    if (image.pixels.size() > (1u << 20)) {
      EXPECT_NE(png->find("IDAT", png->find("IDAT") + 4), std::string::npos) << "one IDAT chunk";
    }
  }
}

TEST(EncodePng, AnEmptyImageIsRefused) {
  Image empty;
  empty.format = PixelFormat::grey8;
  for (const vb::PngEffort effort : {vb::PngEffort::fast, vb::PngEffort::standard}) {
    const auto png = vb::encode_png(empty, effort);
    ASSERT_FALSE(png);
    EXPECT_FALSE(png.error().empty());
  }
}

TEST(DecodePng, ReducesEveryLayoutToEightBitGreyOrRgb) {
  struct Case {
    const char* name;
    std::string png;
    PixelFormat format;
    std::vector<std::uint8_t> pixels;
  };
  const std::string palette = bytes({10, 20, 30, 200, 100, 50});
  // Small depths are stretched to the full range: the bits 101 of 0xA0 give 255, 0, 255, and the
  // 4-bit values 1 and 15 are multiplied by 17. 16-bit samples are divided by 257 and rounded, so
  // 0x1234 = 4660 gives 18. The palette rows hold the indices 1 and 0, so the second colour comes
  // first.
  const Case cases[] = {
      {"grey 8", make_png(2, 1, 8, 0, {bytes({7, 250})}), PixelFormat::grey8, {7, 250}},
      // 16-bit samples are scaled, not truncated: 0x00FF is 0.99 of 255.
      {"grey 16", make_png(3, 1, 16, 0, {bytes({0x00, 0xFF, 0x80, 0xFF, 0xFF, 0xFF})}), PixelFormat::grey8,
       {1, 128, 255}},
      {"grey 1", make_png(3, 1, 1, 0, {bytes({0xA0})}), PixelFormat::grey8, {255, 0, 255}},
      {"grey 4", make_png(2, 1, 4, 0, {bytes({0x1F})}), PixelFormat::grey8, {17, 255}},
      // Alpha is dropped: the samples stay as stored, nothing is blended.
      {"grey alpha", make_png(2, 1, 8, 4, {bytes({40, 0, 90, 128})}), PixelFormat::grey8, {40, 90}},
      {"rgba", make_png(1, 1, 8, 6, {bytes({1, 2, 3, 0})}), PixelFormat::rgb8, {1, 2, 3}},
      {"rgba 16", make_png(1, 1, 16, 6, {bytes({0xFF, 0xFF, 0, 0, 0x12, 0x34, 0, 0})}), PixelFormat::rgb8,
       {255, 0, 18}},
      {"palette", make_png(2, 1, 8, 3, {bytes({1, 0})}, {{"PLTE", palette}}), PixelFormat::rgb8,
       {200, 100, 50, 10, 20, 30}},
      {"palette with transparency",
       make_png(2, 1, 8, 3, {bytes({1, 0})}, {{"PLTE", palette}, {"tRNS", bytes({0, 0})}}), PixelFormat::rgb8,
       {200, 100, 50, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    const auto image = vb::decode_image(c.png);
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(image->format, c.format) << c.name;
    EXPECT_EQ(image->pixels, c.pixels) << c.name;
  }
}

TEST(DecodePng, BrokenAndHugeFilesGiveErrorTexts) {
  const std::string good = *vb::encode_png(photo(PixelFormat::rgb8));
  // The cuts fall at half the file, inside the IHDR data, and right after the signature.
  for (const std::string& broken : {good.substr(0, good.size() / 2), good.substr(0, 20), good.substr(0, 8)}) {
    const auto image = vb::decode_image(broken);
    ASSERT_FALSE(image);
    EXPECT_FALSE(image.error().empty());
  }
  std::string bad_crc = good;
  // Byte 20 belongs to the height in IHDR; the stored CRC is left as it was and no longer matches.
  bad_crc[20] ^= 1;
  EXPECT_FALSE(vb::decode_image(bad_crc));
  // The header of a 30000 x 30000 page (900 megapixels) is refused before the
  // raster exists; the image data is never reached.
  const auto huge = vb::decode_image(make_png(30000, 30000, 8, 0, {}));
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().find("too large"), std::string::npos) << huge.error();
}

}  // namespace
