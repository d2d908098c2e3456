/*
 * Draws stamps on blank white pages and judges them by the box of pixels that are no longer white,
 * or by comparing whole pages. The helpers form a chain: white makes the page, stamped draws and
 * reports an error, ink_box measures the result. Expected positions follow from the font metrics,
 * the dpi and the offset in millimetres, so a change of the built-in font or of the rounding shows
 * up here. A fixture with a folder of its own covers fonts loaded from files, and the refusals are
 * checked by their error keys.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "imaging/font_faces.hpp"
#include "imaging/stamp_draw.hpp"

namespace vb {
namespace {

// A4 at 300 dpi.
constexpr std::uint32_t a4_width = 2480;
// 297 mm / 25.4 × 300 = 3507.9, rounded up.
constexpr std::uint32_t a4_height = 3508;

// value() throws when no image could be made, so a test stops there and does not go on without a
// page.
Image white(std::uint32_t width, std::uint32_t height, PixelFormat format = PixelFormat::grey8) {
  return make_image(width, height, format, 255).value();
}

// With no offset the ink position depends on font metrics alone, which lets tests work out pixels
// by hand.
StampStyle top_left() {
  StampStyle style;
  style.position = "top_left";
  style.offset_mm = {0, 0};
  return style;
}

// Inclusive bounds of the pixels that differ from white.
struct InkBox {
  // -1 marks a page without ink; empty() needs to look only at left because all four are set
  // together.
  std::int64_t left = -1, top = -1, right = -1, bottom = -1;
  bool empty() const { return left < 0; }
};

InkBox ink_box(const Image& image) {
  InkBox box;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.row(y);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      bool inked = false;
      // Any channel below 255 counts, so the faint antialiased rim of a letter belongs to the box
      // too.
      for (unsigned c = 0; c < image.channels(); ++c) inked |= row[x * image.channels() + c] != 255;
      if (!inked) continue;
      // The first inked pixel seeds all four sides; otherwise the -1 would win each minimum below.
      if (box.empty()) box = {x, y, x, y};
      box.left = std::min<std::int64_t>(box.left, x);
      box.right = std::max<std::int64_t>(box.right, x);
      box.top = std::min<std::int64_t>(box.top, y);
      box.bottom = std::max<std::int64_t>(box.bottom, y);
    }
  }
  return box;
}

// The message, and with it error(), is evaluated only when the check fails. A failed draw is
// reported here and yields a default Image, so the caller runs on without reading a missing value.
Image stamped(Image page, const StampStyle& style, std::string_view text, float dpi = 300) {
  auto result = draw_stamp(std::move(page), style, text, dpi);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? *std::move(result) : Image{};
}

TEST(DrawStamp, CapitalHAtTwelvePointsSitsInTheTopLeftCorner) {
  const Image page = stamped(white(a4_width, a4_height), top_left(), "H");
  const InkBox box = ink_box(page);
  // 12 pt at 300 dpi is 50 px from ascent to descent; the baseline lies at
  // 1 + 1854 / 2288 × 50 ≈ 41.5 and the cap height is 1409 units.
  EXPECT_NEAR(box.top, 10, 1);
  // The top of the H lies at 41.5 - 1409 / 2288 × 50 ≈ 10.7, so its ink runs from row 10 to row
  // 41.
  EXPECT_NEAR(box.bottom, 41, 1);
  EXPECT_NEAR(box.left, 4, 1);
  EXPECT_NEAR(box.right, 29, 1);
  EXPECT_EQ(page.format, PixelFormat::grey8);
  EXPECT_EQ(page.row(25)[6], 0) << "the stem of the H is fully covered";
}

TEST(DrawStamp, RedOnGreyGivesGrey76AndPureRedOnColour) {
  StampStyle style = top_left();
  style.color = "#FF0000";
  const Image grey = stamped(white(200, 100), style, "H");
  EXPECT_EQ(grey.format, PixelFormat::grey8);
  // Row 25, column 6 is inside the stem, so no white is mixed in: 0.299 × 255 ≈ 76, the usual luma
  // share of red.
  EXPECT_EQ(grey.row(25)[6], 76);

  // Outer spaces and a repeated # are accepted.
  style.color = " ##FF0000 ";
  const Image colour = stamped(white(200, 100, PixelFormat::rgb8), style, "H");
  EXPECT_EQ(colour.format, PixelFormat::rgb8);
  const std::uint8_t* pixel = colour.row(25) + 6 * 3;
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
}

TEST(DrawStamp, ColourRules) {
  struct Case {
    const char* color;
    bool valid;
    StampColor expected;
  };
  // After trimming, six characters must remain, read as three pairs. A plus sign may lead a pair,
  // so +FF000 splits into +F, F0 and 00, which is 15, 240 and 0. A minus sign, a space inside or
  // two plus signs are refused.
  const Case cases[] = {
      {"#000000", true, {0, 0, 0}},        {" ##FF0000 ", true, {255, 0, 0}}, {"12aBcD", true, {0x12, 0xAB, 0xCD}},
      {"+FF000", true, {15, 240, 0}},      {"#FFF", false, {}},               {"#FF00000", false, {}},
      {"#GG0000", false, {}},              {"", false, {}},                    {"#-FF000", false, {}},
      {"#FF 000", false, {}},              {"++FF00", false, {}},
  };
  for (const auto& c : cases) {
    const auto color = parse_stamp_color(c.color);
    ASSERT_EQ(color.has_value(), c.valid) << c.color;
    if (!c.valid) {
      EXPECT_EQ(color.error(), "err.stamp_color");
      // A refused colour holds no value, so the comparisons below must be skipped.
      continue;
    }
    EXPECT_EQ(color->red, c.expected.red) << c.color;
    EXPECT_EQ(color->green, c.expected.green) << c.color;
    EXPECT_EQ(color->blue, c.expected.blue) << c.color;
  }
  StampStyle style;
  style.color = "#GG0000";
  EXPECT_EQ(draw_stamp(white(50, 50), style, "x", 300).error(), "err.stamp_color");
}

// Colour and font are both unusable, so success shows that blank text returns before either is
// looked at. The one grey pixel proves that the page itself comes back and not a fresh white one.
TEST(DrawStamp, EmptyTextLeavesThePageUntouchedWithoutChecks) {
  StampStyle style;
  style.color = "broken";
  style.font = "/nonexistent";
  Image page = white(40, 30);
  page.row(3)[4] = 17;
  const auto result = draw_stamp(page, style, " \t\n ", 300);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->pixels, page.pixels);
}

// Gives each test its own temporary folder, since the framework builds a new fixture object per
// test.
class FontFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vellobar-stamp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Success is turned into the word "drawn", so a font accepted by mistake shows up readably in
  // the failed comparison.
  std::string font_error(const std::string& path) {
    StampStyle style;
    style.font = path;
    const auto result = draw_stamp(white(50, 50), style, "x", 300);
    return result ? std::string("drawn") : result.error();
  }

  std::filesystem::path folder_;
};

TEST_F(FontFile, RefusesWhatIsNoReadableFont) {
  EXPECT_EQ(font_error("/nonexistent"), "err.stamp_font");
  EXPECT_EQ(font_error(folder_.string()), "err.stamp_font");
  // This device never reports an end of file, so reading it until the end would not return.
  EXPECT_EQ(font_error("/dev/zero"), "err.stamp_font");
  std::ofstream(folder_ / "notes.ttf") << "not a font at all";
  EXPECT_EQ(font_error((folder_ / "notes.ttf").string()), "err.stamp_font");
  const auto big = folder_ / "big.ttf";
  std::ofstream(big).put('x');
  // One byte over 50 MiB. Extending the file writes no data, which keeps the test quick.
  std::filesystem::resize_file(big, 50ull * 1024 * 1024 + 1);
  EXPECT_EQ(font_error(big.string()), "err.stamp_font");
}

// Opening a FIFO for reading normally blocks until a writer appears, and none does here.
TEST_F(FontFile, FifoIsRefusedAtOnce) {
  const auto fifo = folder_ / "pipe.ttf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(font_error(fifo.string()), "err.stamp_font");
  // Reaching this line at all shows that no writer was waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(FontFile, FontFileDrawsLikeTheMatchingBuiltInFace) {
  const auto path = folder_ / "face.ttf";
  // Face 1 is the bold one, as the comparison with built_in.bold below relies on.
  const auto face = builtin_face(1);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(face.data()), static_cast<std::streamsize>(face.size()));
  StampStyle from_file = top_left();
  from_file.font = path.string();
  from_file.italic = true;  // ignored when a file is given
  StampStyle built_in = top_left();
  built_in.bold = true;
  EXPECT_EQ(stamped(white(300, 80), from_file, "Kwh 42").pixels, stamped(white(300, 80), built_in, "Kwh 42").pixels);
  // Regular and bold must differ, or the equality above would prove nothing.
  EXPECT_NE(stamped(white(300, 80), top_left(), "Kwh 42").pixels, stamped(white(300, 80), built_in, "Kwh 42").pixels);
}

// Big-endian reads from the TrueType tables of a face.
std::uint32_t table_offset(std::span<const std::uint8_t> font, const char* tag) {
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(font[at] << 8 | font[at + 1]); };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  // The table count stands at byte 4 and the 16-byte entries start at byte 12, each with its
  // offset 8 bytes in. Entry 2 starts at 44 and its offset is read at 52.
  for (std::uint32_t i = 0; i < u16(4); ++i) {
    if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0) return u32(12 + 16 * i + 8);
  }
  // Zero can stand for "not found" because the font header occupies the start of the file.
  return 0;
}

TEST(BuiltInFaces, AreLiberationSansTwoWithItsMetrics) {
  for (std::size_t index = 0; index < builtin_face_count; ++index) {
    const auto font = builtin_face(index);
    ASSERT_GT(font.size(), 100000u);
    // The cast to a signed type is needed for the descent, which is negative.
    const auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(font[at] << 8 | font[at + 1]); };
    const std::uint32_t head = table_offset(font, "head");
    const std::uint32_t hhea = table_offset(font, "hhea");
    ASSERT_NE(head, 0u);
    ASSERT_NE(hhea, 0u);
    // Units per em, ascent and descent. 1854 + 434 = 2288 is the height that the placement test of
    // the capital H divides by.
    EXPECT_EQ(i16(head + 18), 2048) << index;
    EXPECT_EQ(i16(hhea + 4), 1854) << index;
    EXPECT_EQ(i16(hhea + 6), -434) << index;
    // fontRevision 2.1.x in 16.16 fixed point.
    EXPECT_EQ(i16(head + 4), 2) << index;
    // Compares addresses with all earlier faces, so two indexes cannot share one font.
    for (std::size_t other = 0; other < index; ++other) EXPECT_NE(builtin_face(other).data(), font.data());
  }
}

TEST(DrawStamp, QuarterTurns) {
  const InkBox upright = ink_box(stamped(white(400, 400), top_left(), "Hi"));
  // A quarter turn swaps the width and height of the ink exactly; 450 counts as 90.
  for (const std::uint32_t rotation : {90u, 270u, 450u}) {
    StampStyle style = top_left();
    style.rotation = rotation;
    const InkBox turned = ink_box(stamped(white(400, 400), style, "Hi"));
    EXPECT_EQ(turned.right - turned.left, upright.bottom - upright.top) << rotation;
    EXPECT_EQ(turned.bottom - turned.top, upright.right - upright.left) << rotation;
  }
  StampStyle half = top_left();
  half.rotation = 180;
  const InkBox upside_down = ink_box(stamped(white(400, 400), half, "Hi"));
  EXPECT_EQ(upside_down.right - upside_down.left, upright.right - upright.left);
  // An angle that is no quarter turn, or a full turn, draws upright.
  for (const std::uint32_t rotation : {45u, 360u}) {
    StampStyle style = top_left();
    style.rotation = rotation;
    EXPECT_EQ(stamped(white(200, 100), style, "Hi").pixels, stamped(white(200, 100), top_left(), "Hi").pixels);
  }
  // The gap between the dot and the stem of an "i" lies near the top of the
  // letter: a clockwise turn moves it to the right, a counter-clockwise turn
  // to the left.
  for (const auto& [rotation, gap_on_right] : {std::pair{90u, true}, std::pair{270u, false}}) {
    StampStyle style = top_left();
    style.rotation = rotation;
    const Image page = stamped(white(400, 400), style, "i");
    const InkBox box = ink_box(page);
    std::int64_t gap = -1;
    // After a quarter turn the gap runs from top to bottom, so it is the first column inside the
    // box without ink. The scan ends as soon as gap is set.
    for (std::int64_t x = box.left; x <= box.right && gap < 0; ++x) {
      bool blank = true;
      for (std::int64_t y = box.top; y <= box.bottom; ++y) blank &= page.row(static_cast<std::uint32_t>(y))[x] == 255;
      if (blank) gap = x;
    }
    ASSERT_GE(gap, 0) << rotation;
    EXPECT_EQ(gap > (box.left + box.right) / 2, gap_on_right) << rotation;
  }
}

TEST(DrawStamp, PlacementWords) {
  // At 254 dpi a millimetre is exactly ten pixels.
  StampStyle style;
  style.offset_mm = {10, 10};
  style.position = "top_right";
  // Ten millimetres are 100 pixels, so the stamp ends at 900; the ink stops a little earlier
  // because of the blank margin beside the letter.
  const InkBox right = ink_box(stamped(white(1000, 800), style, "H", 254));
  EXPECT_GT(right.right, 1000 - 100 - 20);
  EXPECT_LT(right.right, 1000 - 100);
  EXPECT_GE(right.top, 100);
  EXPECT_LT(right.top, 120);

  // The words are looked for anywhere in the string, whatever surrounds them.
  style.position = "xbottomxleftx";
  const InkBox bottom_left = ink_box(stamped(white(1000, 800), style, "H", 254));
  EXPECT_GT(bottom_left.left, 100);
  EXPECT_LT(bottom_left.left, 110);
  // The stamp box ends at the descent, and an H has none, so its ink stops some 8 pixels higher:
  // 434 / 2288 × 42.3.
  EXPECT_LT(bottom_left.bottom, 800 - 100);
  EXPECT_GT(bottom_left.bottom, 800 - 100 - 20);

  // When opposite words meet, left beats right and top beats bottom.
  style.position = "left right top bottom";
  EXPECT_EQ(stamped(white(1000, 800), style, "H", 254).pixels,
            [&] { StampStyle s = style; s.position = "top_left"; return stamped(white(1000, 800), s, "H", 254).pixels; }());

  style.position = "center";
  style.offset_mm = {0, 0};
  const InkBox centred = ink_box(stamped(white(1000, 800), style, "H", 254));
  style.offset_mm = {10, 10};
  const InkBox moved = ink_box(stamped(white(1000, 800), style, "H", 254));
  // From the centre a positive offset moves the stamp right and down, unlike at the right and
  // bottom edges, where it moves inwards.
  EXPECT_EQ(moved.left - centred.left, 100);
  EXPECT_EQ(moved.top - centred.top, 100);
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 500, 4);
}

TEST(DrawStamp, OverhangingStampIsClipped) {
  StampStyle style;
  style.position = "right";
  style.offset_mm = {0, 0};
  const Image page = stamped(white(120, 120), style, "A much longer stamp than the page is wide");
  const InkBox box = ink_box(page);
  // Anchored at the right, the long text begins beyond the left border, so ink fills up to column
  // 0.
  EXPECT_EQ(box.left, 0);
  EXPECT_GT(box.right, 100);

  // A negative offset at the right edge points outwards: 1000 mm at 300 dpi is about 11811 pixels.
  style.offset_mm = {-1000, 0};  // pushed wholly off the page
  EXPECT_TRUE(ink_box(stamped(white(120, 120), style, "gone")).empty());
}

TEST(DrawStamp, HugeStampOnlyRasterisesWhatReachesThePage) {
  // Unbounded, this mask would need terabytes.
  StampStyle style = top_left();
  // 500 points at 600 dpi make 4167 pixels of height. The caps start near (1854 - 1409) / 2288 ×
  // 4167 ≈ 810 and end far below the page, so ink must reach its last row and column.
  style.size = 500;
  const std::string text(20000, 'W');
  // The caps start some 800 pixels below the top at this size.
  const Image page = stamped(white(1500, 1200), style, text, 600);
  const InkBox box = ink_box(page);
  EXPECT_FALSE(box.empty());
  EXPECT_EQ(box.right, 1499);
  EXPECT_EQ(box.bottom, 1199);
}

// Sizes below 1 draw as 1 and sizes above 500 as 500. The large pair uses 72 dpi, where a point is
// a pixel and the caps start near row 98; at 300 dpi they would start below the 200-pixel page and
// two blank pages would compare equal.
TEST(DrawStamp, SizeIsClamped) {
  StampStyle style = top_left();
  style.size = 0.5f;
  const auto tiny = stamped(white(100, 40), style, "Hx").pixels;
  style.size = 1;
  EXPECT_EQ(tiny, stamped(white(100, 40), style, "Hx").pixels);
  style.size = 900;
  const auto huge = stamped(white(200, 200), style, "Hx", 72).pixels;
  style.size = 500;
  EXPECT_EQ(huge, stamped(white(200, 200), style, "Hx", 72).pixels);
}

TEST(DrawStamp, KerningFromTheFontClosesUpPairs) {
  // "AV" is a kerned pair in the font, "VV" is not; both letters share one advance width.
  const InkBox kerned = ink_box(stamped(white(600, 80), top_left(), "AVAVAV"));
  const InkBox plain = ink_box(stamped(white(600, 80), top_left(), "VVVVVV"));
  // Six letters have five joints, so more than ten pixels in total means over two per pair.
  EXPECT_LT(kerned.right, plain.right - 10);
}

// The literal with the broken bytes is split before the b, because b is a hex digit and would
// otherwise join the escape.
TEST(DrawStamp, UnknownCharactersAndLineBreaksStillAdvance) {
  const InkBox line = ink_box(stamped(white(600, 80), top_left(), "a\nb"));
  const InkBox spaced = ink_box(stamped(white(600, 80), top_left(), "a b"));
  EXPECT_GT(line.right, spaced.left);
  // Bytes that are no UTF-8 neither crash nor stop the line.
  const InkBox broken = ink_box(stamped(white(600, 80), top_left(), "a\xff\xfe" "b"));
  EXPECT_GT(broken.right, line.right - 30);
}

}  // namespace
}  // namespace vb
