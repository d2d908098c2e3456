#include <gtest/gtest.h>

#include "core/white_space.hpp"

namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view text, trimmed;
  } cases[] = {
      {"  192.168.1.20 \t\r\n", "192.168.1.20"},
      {"\v\f x \f\v", "x"},
      {"\xC2\xA0scanner\xE2\x80\x83", "scanner"},          // no-break space, em space
      {"\xE3\x80\x80\xE2\x80\xA8 a b \xC2\x85", "a b"},     // ideographic space, line separator, NEL
      {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},                   // inside stays
      {"\xC3\xA4", "\xC3\xA4"},                             // a letter of two bytes is no space
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},             // zero width space has no White_Space property
      {"\xC2", "\xC2"},                                     // a cut sequence is left alone
      {" \xA0", "\xA0"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vb::trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(WhiteSpace, AsciiTrimLeavesWideSpaces) {
  EXPECT_EQ(vb::trim_ascii_space(" \t x y \r\n"), "x y");
  EXPECT_EQ(vb::trim_ascii_space("\xC2\xA0x "), "\xC2\xA0x");
  EXPECT_EQ(vb::trim_ascii_space(" \n "), "");
}

}  // namespace
