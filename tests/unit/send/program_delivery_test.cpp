/*
 * Checks deliveries that start a configured program, from the arguments it receives to the error
 * reported when it cannot start, exits with a failure or dies by a signal. Most tests run the
 * probe, then read its log through probe_runs to see what really reached the new process. The flag
 * after the argument templates tells the delivery whether to wait for the ending, and only a
 * waiting delivery can fail because of it.
 */
#include "send/program_delivery.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stand_ins.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vb::Program;
using vb::testing::TempFolder;

std::vector<fs::path> documents(const TempFolder& temp) {
  return {temp.path / "a.pdf", temp.path / "b.pdf", temp.path / "c.pdf"};
}

// Joins with single blanks, as the probe joins its arguments, so the text can be compared with a
// logged run.
std::string joined(const std::vector<fs::path>& files) {
  std::string text;
  for (const fs::path& file : files) {
    if (!text.empty()) text += ' ';
    text += file.string();
  }
  return text;
}

TEST(ProgramDelivery, AFailingRunStopsTheRestAndReportsNoItems) {
  TempFolder temp;
  const std::string program = vb::testing::probe(temp.path, "b.pdf").string();
  const auto files = documents(temp);
  // The template holds {file}, which asks for one run per document. The second run meets b.pdf,
  // the probe exits with 2, and c.pdf is never tried.
  const auto delivered = vb::deliver_to_program({program, {"-o", "{file}"}, true}, files);
  ASSERT_FALSE(delivered);
  EXPECT_EQ(delivered.error(), "err.dest_failed:" + program + ": exit 2");
  const auto runs = vb::testing::probe_runs(temp.path);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].arguments, "-o " + files[0].string());
  EXPECT_EQ(runs[1].arguments, "-o " + files[1].string());
}

TEST(ProgramDelivery, ArgumentsArriveAsGivenAndItemsNameTheProgram) {
  TempFolder temp;
  const std::string program = vb::testing::probe(temp.path).string();
  const auto files = documents(temp);
  const std::string all = joined(files);
  // The blank at the end is the one the probe puts before the next argument, the file.
  const std::string quoted = "a b 'q' \"$HOME\" ;x ";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {{"--in={files}"}, {std::string("--in={files} ").append(all)}},
      {{"{files}", "-q"}, {std::string(all).append(" -q")}},
      {{}, {all}},
      {{"{file}", "{files}"},
       {files[0].string() + " {files}", files[1].string() + " {files}", files[2].string() + " {files}"}},
      // No shell sees the arguments: quotes, blanks and $ arrive unchanged.
      {{"a b", "'q' \"$HOME\" ;x", "{file}"},
       {quoted + files[0].string(), quoted + files[1].string(), quoted + files[2].string()}},
  };
  for (const Case& c : cases) {
    // Each case needs an empty log, since the probe appends and the runs are compared as a whole
    // list.
    fs::remove(temp.path / "runs");
    const auto items = vb::deliver_to_program({program, c.args, true}, files);
    ASSERT_TRUE(items) << items.error();
    // There is one item per file even when a single run took all three.
    ASSERT_EQ(items->size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ((*items)[i], (vb::DeliveredItem{files[i].string(), program, std::nullopt}));
    }
    std::vector<std::string> arguments;
    for (const auto& run : vb::testing::probe_runs(temp.path)) arguments.push_back(run.arguments);
    EXPECT_EQ(arguments, c.runs) << ::testing::PrintToString(c.args);
  }
}

TEST(ProgramDelivery, StartFailures) {
  TempFolder temp;
  const auto files = documents(temp);
  const fs::path plain = vb::testing::write_script(temp.path / "plain", "exit 0");
  // Without the execute bit the file is found but cannot be started, which is a failed delivery
  // and not an unavailable program.
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/nonexistent/x", "err.dest_unavailable:/nonexistent/x"},
      {"vellobar-no-such-program", "err.dest_unavailable:vellobar-no-such-program"},
      {plain.string(), "err.dest_failed:" + plain.string() + ": Permission denied (os error 13)"},
      {"   ", "err.dest_config:path"},
      {"", "err.dest_config:path"},
  };
  for (const Case& c : cases) {
    // A start that fails must be reported in both modes; not waiting only gives up the program's
    // exit code.
    for (bool wait : {true, false}) {
      const auto delivered = vb::deliver_to_program({c.path, {}, wait}, files);
      ASSERT_FALSE(delivered) << c.path;
      EXPECT_EQ(delivered.error(), c.error);
    }
  }
}

TEST(ProgramDelivery, NotWaitingIgnoresTheEndingAndTheChildGetsNoDescriptors) {
  TempFolder temp;
  const std::string program = vb::testing::probe(temp.path, "", 1).string();
  const auto files = documents(temp);
  // A descriptor this process holds without close-on-exec, as a library's
  // socket or another job's open file might.
  const int leaked = ::open(files.front().parent_path().c_str(), O_RDONLY);
  // Numbers 0 to 2 are the standard streams. A lower result would mean that open failed or that
  // the check for 0,1,2 below proves nothing.
  ASSERT_GE(leaked, 3);
  const auto items = vb::deliver_to_program({program, {"{file}"}, false}, files);
  ::close(leaked);
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->size(), 3u);
  // The delivery returns while the programs may still be running, so this waits for all three log
  // lines.
  const auto runs = vb::testing::probe_runs(temp.path, 3);
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& run : runs) {
    EXPECT_EQ(run.input, "/dev/null");
    EXPECT_EQ(run.descriptors, "0,1,2");
  }
  // With `wait`, the same ending fails the delivery.
  EXPECT_EQ(vb::deliver_to_program({program, {}, true}, files).error(), "err.dest_failed:" + program + ": exit 1");
}

TEST(ProgramDelivery, ASignalIsReportedAsSuch) {
  TempFolder temp;
  // The shell kills itself, so there is no exit code to report and the signal's number takes its
  // place.
  const std::string program = vb::testing::write_script(temp.path / "killed", "kill -9 $$").string();
  EXPECT_EQ(vb::deliver_to_program({program, {}, true}, documents(temp)).error(), "err.dest_failed:" + program + ": signal 9");
}

}  // namespace
