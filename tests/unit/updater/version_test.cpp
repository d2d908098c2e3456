/*
 * Tests the version handling behind the question whether a release is newer: strip the tag, parse
 * three numbers, compare them. Text that does not parse gives no value, so callers check before
 * they compare.
 */
#include "updater/version.hpp"

#include <gtest/gtest.h>

namespace vb {
namespace {

// Leading zeros and one plus sign per number are accepted. 4294967295 is the largest 32-bit value;
// one more is refused and does not wrap to 0.
TEST(ParseVersion, ThreeUnsignedNumbersOnly) {
  struct Case {
    std::string_view text;
    std::optional<Version> expected;
  };
  const Case cases[] = {
      {"0.6.24", Version{0, 6, 24}},
      {"01.2.3", Version{1, 2, 3}},
      {"+1.+2.+3", Version{1, 2, 3}},
      {"4294967295.0.0", Version{4294967295u, 0, 0}},
      {"4294967296.0.0", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3-rc1", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"1..3", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.2.", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << c.text;
}

// 0.10.0 is newer than 0.6.24 because 10 > 6, though as text it would sort lower.
TEST(ParseVersion, NewerComparesNumbersInOrder) {
  struct Case {
    std::string_view release;
    bool newer;
  };
  // Against 0.6.24.
  const Case cases[] = {
      {"0.6.25", true}, {"0.10.0", true}, {"1.0.0", true},  {"0.6.24", false},
      {"0.6.9", false}, {"0.5.99", false}, {"0.7.0", true},
  };
  const Version own = *parse_version("0.6.24");
  for (const Case& c : cases) EXPECT_EQ(*parse_version(c.release) > own, c.newer) << c.release;
}

// A lone "v" leaves an empty text, which parse_version then refuses.
TEST(StripTag, RemovesEveryLeadingLowerCaseV) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"v1.2.3", "1.2.3"}, {"vv1.2.3", "1.2.3"}, {"V1.2.3", "V1.2.3"}, {"1.2.3", "1.2.3"}, {"v", ""}, {"1.2.3v", "1.2.3v"},
  };
  for (const auto& [tag, stripped] : cases) EXPECT_EQ(strip_tag(tag), stripped) << tag;
}

}  // namespace
}  // namespace vb
