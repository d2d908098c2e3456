#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/code_points.hpp"
#include "core/text.hpp"

namespace {

TEST(DecodeUtf8, ValidSequencesAndMaximalSubparts) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA4", U'\u00E4', 2, true},
      {"\xE2\x80\xAF", U'\u202F', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"\xEF\xBF\xBD", U'\uFFFD', 3, true},  // the replacement character itself is valid
      // Overlong forms, surrogates and values beyond U+10FFFF end at their
      // lead byte, whose second byte is out of range.
      {"\xC0\x80", U'\uFFFD', 1, false},
      {"\xC1\xBF", U'\uFFFD', 1, false},
      {"\xE0\x82\x85", U'\uFFFD', 1, false},
      {"\xED\xA0\x80", U'\uFFFD', 1, false},
      {"\xF0\x8F\xBF\xBF", U'\uFFFD', 1, false},
      {"\xF4\x90\x80\x80", U'\uFFFD', 1, false},
      {"\xF5\x80\x80\x80", U'\uFFFD', 1, false},
      {"\x80", U'\uFFFD', 1, false},
      // A cut sequence spans the bytes that could still have become valid.
      {"\xE2\x82", U'\uFFFD', 2, false},
      {"\xF0\x9F\x98", U'\uFFFD', 3, false},
      {"\xF0\x9F\x41", U'\uFFFD', 2, false},
      {"\xC3\x41", U'\uFFFD', 1, false},
  };
  for (const Case& c : cases) {
    const vb::Utf8Decoded decoded = vb::decode_utf8(c.bytes, 0);
    EXPECT_EQ(decoded.code_point, c.code_point) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.valid, c.valid) << testing::PrintToString(c.bytes);
  }
}

// Encoding and decoding agree at every boundary of the sequence lengths, and
// the text helpers built on them agree with each other.
TEST(DecodeUtf8, RoundTripsEveryLengthAndFeedsTheTextHelpers) {
  for (const char32_t c : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFF',
                           U'\U00010000', U'\U0010FFFF'}) {
    std::string bytes;
    vb::append_utf8(bytes, c);
    const vb::Utf8Decoded decoded = vb::decode_utf8(bytes, 0);
    EXPECT_TRUE(decoded.valid) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(decoded.code_point, c);
    EXPECT_EQ(decoded.length, bytes.size());
    EXPECT_EQ(decoded.length, vb::utf8_sequence_length(static_cast<unsigned char>(bytes[0])));
  }
  const std::string mixed = "a\xC3\xA4\xE0\x82\x85" "b\xF0\x9F\x98";
  EXPECT_EQ(vb::code_points(mixed), (std::u32string{U'a', U'\u00E4', U'\uFFFD', U'\uFFFD', U'\uFFFD', U'b', U'\uFFFD'}));
  EXPECT_EQ(vb::utf8_lossy(mixed), "a\xC3\xA4\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_FALSE(vb::is_valid_utf8(mixed));
}

TEST(Utf16Units, OneUnitOrASurrogatePair) {
  const vb::Utf16Units bmp = vb::utf16_units(U'\uFFFF');
  EXPECT_EQ(bmp.count, 1u);
  EXPECT_EQ(bmp.units[0], u'\uFFFF');
  const vb::Utf16Units pair = vb::utf16_units(U'\U0001F600');
  ASSERT_EQ(pair.count, 2u);
  EXPECT_EQ(pair.units[0], 0xD83D);
  EXPECT_EQ(pair.units[1], 0xDE00);
  const vb::Utf16Units last = vb::utf16_units(U'\U0010FFFF');
  EXPECT_EQ(last.units[0], 0xDBFF);
  EXPECT_EQ(last.units[1], 0xDFFF);
}

}  // namespace
