/*
 * Checks how argument templates and a list of files become the argument lists of the runs to
 * start, without starting any program. A {file} anywhere gives one run per file; otherwise there
 * is a single run with all files, put where {files} stands or added at the end.
 */
#include <gtest/gtest.h>

#include "send/program_delivery.hpp"

namespace {

using Runs = std::vector<std::vector<std::string>>;

TEST(ProgramRuns, PlaceholderRules) {
  const std::vector<std::string> two{"a.pdf", "b.pdf"};
  struct Case {
    std::vector<std::string> templates;
    Runs expected;
  };
  const Case cases[] = {
      {{"-o", "{file}"}, {{"-o", "a.pdf"}, {"-o", "b.pdf"}}},
      {{"--in={file}"}, {{"--in=a.pdf"}, {"--in=b.pdf"}}},
      {{"{file}:{file}"}, {{"a.pdf:a.pdf"}, {"b.pdf:b.pdf"}}},
      {{"{files}", "-q"}, {{"a.pdf", "b.pdf", "-q"}}},
      {{"-q"}, {{"-q", "a.pdf", "b.pdf"}}},
      {{"{files}", "{files}"}, {{"a.pdf", "b.pdf", "a.pdf", "b.pdf"}}},
      // Only a whole "{files}" is the placeholder.
      {{"--in={files}"}, {{"--in={files}", "a.pdf", "b.pdf"}}},
      {{}, {{"a.pdf", "b.pdf"}}},
      // With "{file}" present, "{files}" is plain text.
      {{"{file}", "{files}"}, {{"a.pdf", "{files}"}, {"b.pdf", "{files}"}}},
  };
  for (const Case& c : cases) {
    // Comparing whole lists covers the number of runs and the order of arguments together.
    EXPECT_EQ(vb::program_runs(c.templates, two), c.expected) << ::testing::PrintToString(c.templates);
  }
}

}  // namespace
