/*
 * Checks that a key repeated within one object is reported only below the path of member names
 * given as the scope, at whatever depth it sits there.
 */
#include "core/json_duplicate_keys.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(CheckDuplicateKeys, OnlyUnderTheScope) {
  static constexpr std::string_view ocr[] = {"ocr"};
  static constexpr std::string_view args_ocr[] = {"args", "ocr"};
  EXPECT_EQ(vb::check_duplicate_keys(R"({"cmd":"save","args":{"ocr":[{"h":1,"h":2}]}})", args_ocr).error(), "duplicate field `h`");
  // Both repeats lie outside args.ocr: a top-level ocr is another path, and pages is only a
  // sibling.
  EXPECT_TRUE(vb::check_duplicate_keys(R"({"ocr":[{"h":1,"h":2}],"args":{"pages":[{"id":1,"id":2}]}})", args_ocr));
  EXPECT_EQ(vb::check_duplicate_keys(R"({"ocr":[{"width":1,"width":2}]})", ocr).error(), "duplicate field `width`");
  EXPECT_EQ(vb::check_duplicate_keys(R"({"ocr":[null,{"words":[{"x":1,"x":1}]}]})", ocr).error(), "duplicate field `x`");
  EXPECT_TRUE(vb::check_duplicate_keys(R"({"profile":{"a":1,"a":2},"ocr":[{"a":1}]})", ocr));
  // Two array elements are separate objects, so the same key in each is no repeat.
  EXPECT_TRUE(vb::check_duplicate_keys(R"({"ocr":[{"a":1},{"a":1}]})", ocr));
}

}  // namespace
