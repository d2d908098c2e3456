/*
 * Checks the pure text helpers of a delivery: filling a name template, numbering a name that is
 * taken, taking the file name from a path and wording a failed process start. No file is touched,
 * so the paths in the tables need not exist.
 */
#include <gtest/gtest.h>

#include "send/delivery.hpp"

namespace {

TEST(ExpandNameTemplate, FillsNameThenDateThenNumber) {
  struct Case {
    const char* name_template;
    const char* file;
    std::uint64_t n;
    const char* expected;
  };
  // Only the last extension is dropped, so "a.." gives "a.", and a leading dot starts no
  // extension. Placeholders are case-sensitive. Each byte that is not valid UTF-8 becomes one
  // replacement character. The literals are split before "e" because the hex escape would
  // otherwise take it in as a digit.
  const Case cases[] = {
      {"{name} {name} {date} #{n}", "/scans/Invoice.2024.pdf", 3, "Invoice.2024 Invoice.2024 2024-03-07 #3"},
      {"{name}", "/scans/.profile", 1, ".profile"},
      {"{name}", "/scans/README", 1, "README"},
      {"{name}", "/scans/a..", 1, "a."},
      {"{name}|{n}", "/", 10, "|10"},
      // A stem that brings in a placeholder has it filled by the later passes.
      {"{name}", "/scans/{date}-{n}.pdf", 7, "2024-03-07-7"},
      {"{Name} {x} {n", "/scans/a.pdf", 1, "{Name} {x} {n"},
      {"{name}", "/scans/Gr\xFC\xDF" "e.pdf", 1, "Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vb::expand_name_template(c.name_template, c.file, c.n, "2024-03-07"), c.expected) << c.name_template << " " << c.file;
  }
}

TEST(RenameCandidate, NumberBeforeTheLastExtension) {
  struct Case {
    const char* name;
    std::uint32_t n;
    const char* expected;
  };
  // Numbers 0 and 1 both mean the name itself, and suffixes start at "_2". The largest 32-bit
  // number is written out without wrapping.
  const Case cases[] = {{"scan.pdf", 0, "scan.pdf"}, {"scan.pdf", 1, "scan.pdf"},     {"scan.pdf", 2, "scan_2.pdf"},
                        {"a.tar.gz", 3, "a.tar_3.gz"}, {"README", 2, "README_2"},       {".profile", 2, ".profile_2"},
                        {"a.", 2, "a_2."},           {"x.pdf", 4294967295u, "x_4294967295.pdf"}};
  for (const Case& c : cases) EXPECT_EQ(vb::rename_candidate(c.name, c.n), c.expected) << c.name << " " << c.n;
}

TEST(FileNameText, LastComponentOrError) {
  EXPECT_EQ(*vb::file_name_text("/out/Scan.pdf"), "Scan.pdf");
  EXPECT_EQ(*vb::file_name_text("/out/Scan/"), "Scan");
  EXPECT_EQ(*vb::file_name_text("/out/Gr\xFC.pdf"), "Gr\xEF\xBF\xBD.pdf");
  // These paths end in no usable name: nothing, "." or "..". The error repeats the path as given.
  for (const char* bad : {"/", "/out/..", "", "/out/."}) {
    ASSERT_FALSE(vb::file_name_text(bad)) << bad;
    EXPECT_EQ(vb::file_name_text(bad).error(), std::string("err.dest_file:") + bad);
  }
}

TEST(ProcessStartError, NotFoundAndOtherFailures) {
  // A program that is not found gets its own error with just the path; other failures add the
  // system's text and number.
  EXPECT_EQ(vb::process_start_error("/opt/x", std::make_error_code(std::errc::no_such_file_or_directory)),
            "err.dest_unavailable:/opt/x");
  EXPECT_EQ(vb::process_start_error("lp", std::make_error_code(std::errc::permission_denied)),
            "err.dest_failed:lp: Permission denied (os error 13)");
}

}  // namespace
