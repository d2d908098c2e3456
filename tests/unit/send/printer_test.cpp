/*
 * Checks printing through lp from the argument list to the error text shown, with scripts and a
 * logging probe in place of the real program, so no printer is needed. The delivery takes the
 * program's path as its last argument, and the probe's log in the temporary folder tells how it
 * was started. The remaining tests call plain functions that start nothing.
 */
#include "send/printer.hpp"

#include <gtest/gtest.h>

#include "stand_ins.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vb::testing::TempFolder;

// Zero copies are raised to 1, and an empty printer name leaves out -d, so lp picks its default
// destination.
TEST(LpArguments, PrinterCopiesAndFile) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(vb::lp_arguments({"", 0}, "/o/a.pdf"), (Args{"-n", "1", "--", "/o/a.pdf"}));
  EXPECT_EQ(vb::lp_arguments({"", 1}, "/o/a.pdf"), (Args{"-n", "1", "--", "/o/a.pdf"}));
  EXPECT_EQ(vb::lp_arguments({"Office_Laser", 3}, "/o/a.pdf"), (Args{"-d", "Office_Laser", "-n", "3", "--", "/o/a.pdf"}));
  // The name as configured, blanks included; a file name is never an option.
  EXPECT_EQ(vb::lp_arguments({" -x ", 2}, "-h.pdf"), (Args{"-d", " -x ", "-n", "2", "--", "-h.pdf"}));
}

TEST(PrinterDelivery, OneRunPerFileAndTheFirstFailureEndsIt) {
  TempFolder temp;
  const std::vector<fs::path> files{temp.path / "a.pdf", temp.path / "b.pdf", temp.path / "c.pdf"};
  const std::string lp = vb::testing::probe(temp.path, "b.pdf").string();
  const auto failed = vb::deliver_to_printer({"virt", 2}, files, lp);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "err.dest_failed:lp: ");
  // a.pdf went through and b.pdf failed, so c.pdf was never started.
  EXPECT_EQ(vb::testing::probe_runs(temp.path).size(), 2u);

  // The probe appends to its log; without this the two earlier runs would be counted again below,
  // giving 4.
  fs::remove(temp.path / "runs");
  const auto items = vb::deliver_to_printer({"", 0}, {files[0], files[2]}, lp);
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(*items, (std::vector<vb::DeliveredItem>{{files[0].string(), "", std::nullopt}, {files[2].string(), "", std::nullopt}}));
  const auto runs = vb::testing::probe_runs(temp.path);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].arguments, "-n 1 -- " + files[2].string());
  // The started program can't consume the input of the process that starts it.
  EXPECT_EQ(runs[1].input, "/dev/null");
}

// The 200000 bytes go to standard output, more than a Linux pipe holds by default, and must not
// show up in the error. Only the trimmed error output does, after the delivery's own "lp:" prefix,
// hence the doubled "lp: lp:".
TEST(PrinterDelivery, FailuresMapToLp) {
  TempFolder temp;
  const std::vector<fs::path> files{temp.path / "a.pdf"};
  // A long error output must not stall the run while it waits.
  const std::string refusing = vb::testing::write_script(temp.path / "lp",
      "head -c 200000 /dev/zero | tr '\\0' x; printf '  lp: Error - The printer or class does not exist.\\n\\n' >&2; exit 1").string();
  EXPECT_EQ(vb::deliver_to_printer({"nosuch", 1}, files, refusing).error(),
            "err.dest_failed:lp: lp: Error - The printer or class does not exist.");
  // A program that can't be started is reported as unavailable, not as failed.
  EXPECT_EQ(vb::deliver_to_printer({"", 1}, files, (temp.path / "none").string()).error(), "err.dest_unavailable:lp");
  const std::string garbled = vb::testing::write_script(temp.path / "lp2", "printf 'bad \\377' >&2; exit 3").string();
  // Octal 377 is the byte 0xFF, which is never valid UTF-8, so it's replaced by U+FFFD.
  EXPECT_EQ(vb::deliver_to_printer({"", 1}, files, garbled).error(), "err.dest_failed:lp: bad \xEF\xBF\xBD");
}

// The type comes from the file's extension in capitals, Docx giving DOCX, with a general wording
// when there is none. The text from lp is kept in parentheses, and other errors pass through
// unchanged.
TEST(PrinterDelivery, RefusedFormatsNameTheFileType) {
  const std::string unsupported = "err.dest_failed:lp: lp: Unsupported document-format \"application/octet-stream\".";
  const struct {
    const char* error;
    const char* file;
    std::string shown;
  } cases[] = {
      {unsupported.c_str(), "/o/Scan.Docx",
       "err.dest_failed:lp: the printer does not take DOCX files (lp: Unsupported document-format "
       "\"application/octet-stream\".)"},
      {unsupported.c_str(), "/o/Scan",
       "err.dest_failed:lp: the printer does not take files of this type (lp: Unsupported document-format "
       "\"application/octet-stream\".)"},
      {"err.dest_failed:lp: lp: Error - The printer or class does not exist.", "/o/a.pdf",
       "err.dest_failed:lp: lp: Error - The printer or class does not exist."},
      {"err.dest_unavailable:lp", "/o/a.pdf", "err.dest_unavailable:lp"},
  };
  for (const auto& c : cases) EXPECT_EQ(vb::refused_type_error(c.error, c.file), c.shown) << c.file;
}

// A queue with an instance name is dropped from the list, but an empty queue name is kept.
TEST(PrinterInfos, InstancesLeftOutNamesTrimmedOrderKept) {
  const std::vector<vb::PrintQueue> queues{{" Office Laser\t", "", false}, {"virt", "draft", false}, {"virt", "", true}, {"", "", false}};
  EXPECT_EQ(vb::printer_infos(queues),
            (std::vector<vb::PrinterInfo>{{"Office Laser", false}, {"virt", true}, {"", false}}));
  // The default mark sits on the dropped "draft" instance here and moves to its queue, so virt
  // still shows as the default.
  const std::vector<vb::PrintQueue> default_instance{{"Office", "", false}, {"virt", "", false}, {"virt", "draft", true}};
  EXPECT_EQ(vb::printer_infos(default_instance), (std::vector<vb::PrinterInfo>{{"Office", false}, {"virt", true}}));
  EXPECT_EQ(vb::printer_info_json({"virt", true}).dump(), R"({"name":"virt","default":true})");
}

}  // namespace
