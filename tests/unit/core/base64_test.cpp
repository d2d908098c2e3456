/*
 * Checks base64 encoding against known pairs, including padding and bytes outside ASCII, and
 * checks that long output is never wrapped.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base64.hpp"

namespace {

TEST(Base64, EncodesTheStandardVectors) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                       Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                       Case{std::string_view("\xFB\xFF\xBF", 3), "+/+/"}, Case{std::string_view("\0\0", 2), "AAA="}}) {
    EXPECT_EQ(vb::base64_encode(c.in), c.out) << c.in;
  }
}

TEST(Base64, LongInputStaysOnOneLine) {
  const std::string bytes(100000, '\x7F');
  const std::string text = vb::base64_encode(bytes);
  // Three bytes become four characters, rounded up: 100000 bytes give 33334 groups, 133336
  // characters.
  EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
