/*
 * Checks the helpers for file choosers: one builds a filter pattern that matches either letter
 * case, the other completes a typed name with the filter's extension.
 */
#include "shell/dialog_rules.hpp"

#include <gtest/gtest.h>

namespace vb {
namespace {

TEST(DialogRules, FiltersMatchBothLetterCases) {
  EXPECT_EQ(case_insensitive_pattern("pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(case_insensitive_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(case_insensitive_pattern("*"), "*");
}

// Only the last path component counts, compared without case. A bare ".pdf" is a name without an
// extension, and with "*" or no list nothing is added.
TEST(DialogRules, TheFiltersExtensionIsAppendedOnlyWhenMissing) {
  struct Case {
    const char* typed;
    std::vector<std::string> extensions;
    const char* chosen;
  };
  const Case cases[] = {
      {"/home/u/scan", {"pdf"}, "/home/u/scan.pdf"},
      {"/home/u/scan.PDF", {"pdf"}, "/home/u/scan.PDF"},
      {"/home/u/scan.jpeg", {"jpg", "jpeg"}, "/home/u/scan.jpeg"},
      {"/home/u/scan.txt", {"pdf"}, "/home/u/scan.txt.pdf"},
      {"/home/u.pdf/scan", {"pdf"}, "/home/u.pdf/scan.pdf"},
      {"/home/u/.pdf", {"pdf"}, "/home/u/.pdf.pdf"},
      {"/home/u/scan", {"*"}, "/home/u/scan"},
      {"/home/u/scan", {}, "/home/u/scan"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_filter_extension(c.typed, c.extensions), c.chosen) << c.typed;
}

}  // namespace
}  // namespace vb
