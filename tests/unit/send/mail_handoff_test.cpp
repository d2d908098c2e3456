/*
 * Checks the hand-off of files to a mail program by starting a small shell script in its place.
 * The script writes its arguments to a file in the test's temporary folder, which recorded() reads
 * back line by line. The ending given to stand_in decides whether the hand-off sees success, an
 * exit code or a program that keeps running.
 */
#include "send/mail_handoff.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

// A stand-in mail program that records its arguments, then ends as told.
fs::path stand_in(const fs::path& folder, const std::string& ending) {
  const fs::path script = folder / "mailer";
  // Opening the stream truncates an earlier script, so one test can call this again with another
  // ending. The temporary stream closes at the end of the statement, before the script can be
  // started.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (folder / "args").string()
                        << "'\n" << ending << "\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

std::vector<std::string> recorded(const fs::path& folder) {
  std::ifstream in(folder / "args");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MailHandoff, AttachesEveryFileAndMapsTheEnding) {
  vb::testing::TempFolder folder;
  const std::vector<fs::path> files{folder.path / "Scan.pdf", folder.path / "Grüße.xml"};
  const auto items = vb::hand_off_to_mail_client(files, stand_in(folder.path, "exit 0").string());
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(*items, (std::vector<vb::DeliveredItem>{{files[0].string(), "", std::nullopt}, {files[1].string(), "", std::nullopt}}));
  // The subject is the first file's name without its extension, and each file gets its own
  // --attach.
  EXPECT_EQ(recorded(folder.path), (std::vector<std::string>{"--utf8", "--subject", "Scan", "--attach", files[0].string(),
                                                            "--attach", files[1].string()}));
  EXPECT_EQ(vb::hand_off_to_mail_client(files, stand_in(folder.path, "exit 3").string()).error(), "err.mapi:3");
  // No script exists at this path, so the error carries dll in place of an exit code.
  EXPECT_EQ(vb::hand_off_to_mail_client(files, (folder.path / "none").string()).error(), "err.mapi:dll");
}

TEST(MailHandoff, AProgramStillComposingCountsAsDone) {
  vb::testing::TempFolder folder;
  const fs::path ended = folder.path / "ended";
  // Waiting for the end would take 10 s, create the marker file and yield exit code 9.
  const auto items =
      vb::hand_off_to_mail_client({folder.path / "a.pdf"}, stand_in(folder.path, "exec >/dev/null 2>&1; sleep 10; touch '" + ended.string() + "'; exit 9").string());
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->size(), 1u);
  // The hand-off did not wait for the program to end.
  EXPECT_FALSE(fs::exists(ended));
}

}  // namespace
