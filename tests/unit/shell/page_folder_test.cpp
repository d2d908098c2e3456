/*
 * Follows the folder that holds one process's pages through creation, reuse, removal and the
 * start-up sweep of folders left by ended processes. The tests work on real directories, files and
 * links under a temporary folder. Ids of dead processes come from children that are forked and
 * reaped on the spot. The sweep must spare whatever is live, held, oddly named or not a real
 * directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "shell/startup.hpp"
#include "test_app.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// `lstat` reports on the entry itself, not on a link's target. The mask keeps the set-id and
// sticky bits too, so comparing with 0700 also demands that those are clear.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(PageFolder, IsNamedForTheProcessAndPrivate) {
  TempFolder temp;
  const auto folder = create_page_folder(temp.path() / "missing" / "parent", 4711);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, temp.path() / "missing" / "parent" / "vellobar-4711");
  EXPECT_EQ(mode_of(*folder), 0700u);
}

TEST(PageFolder, ALeftOverFolderOfOursIsReusedWithItsFiles) {
  TempFolder temp;
  fs::create_directory(temp.path() / "vellobar-12");
  // Starts wider than allowed (0744), so the 0700 check below shows that reuse tightens the mode.
  fs::permissions(temp.path() / "vellobar-12", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(temp.path() / "vellobar-12" / "1.jpg") << "old";
  const auto folder = create_page_folder(temp.path(), 12);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(fs::exists(*folder / "1.jpg"));
  EXPECT_EQ(mode_of(*folder), 0700u);
}

TEST(PageFolder, AnythingButARealFolderIsRefused) {
  TempFolder temp;
  std::ofstream(temp.path() / "vellobar-1") << "a file";
  fs::create_directory(temp.path() / "elsewhere");
  // The link leads to a real directory, so a check that followed links would accept it.
  fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "vellobar-2");
  EXPECT_EQ(create_page_folder(temp.path(), 1).error(), "Not a directory (os error 20)");
  EXPECT_EQ(create_page_folder(temp.path(), 2).error(), "Not a directory (os error 20)");
  // `/dev/null` is no directory, so nothing can be created beneath it.
  EXPECT_FALSE(create_page_folder("/dev/null", 3));
}

TEST(PageFolder, RemovalTakesEveryFileAndIgnoresFailures) {
  TempFolder temp;
  const fs::path folder = *create_page_folder(temp.path(), 5);
  std::ofstream(folder / "1.jpg") << "x";
  std::ofstream(folder / "2.png") << "y";
  remove_page_folder(folder);
  EXPECT_FALSE(fs::exists(folder));
  remove_page_folder(folder);  // already gone: nothing happens
}

// The id of a process that has ended (reaped), for folders a crash left.
pid_t ended_process() {
  // `_exit` ends the child without running exit handlers or flushing stream buffers copied from
  // the parent.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  // Until it is waited for, an ended child remains as a zombie and its id still counts as
  // existing.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(PageFolder, StartUpRemovesOnlyTheFoldersOfEndedRunsOfOurs) {
  TempFolder temp;
  // The plain file and the link get dead ids of their own, so what spares them is their type and
  // not a live process.
  const pid_t ended = ended_process();
  const pid_t other_ended = ended_process();
  const pid_t third_ended = ended_process();
  const std::string dead = "vellobar-" + std::to_string(ended);
  struct Entry {
    std::string name;
    std::function<void(const fs::path&)> make;
    bool stays;
  };
  const auto folder_with_page = [](const fs::path& path) {
    fs::create_directory(path);
    std::ofstream(path / "1.jpg") << "page";
  };
  const auto file = [](const fs::path& path) { std::ofstream(path) << "not ours"; };
  // Puts a page behind the link, so that a sweep which followed it would be caught by the last
  // check.
  const auto link_to_elsewhere = [&](const fs::path& path) {
    folder_with_page(temp.path() / "elsewhere");
    fs::create_directory_symlink(temp.path() / "elsewhere", path);
  };
  // With 4321 as the ended id, `vellobar-4321` goes but `vellobar-04321` stays: it gives the same
  // number, yet is not the name that creation writes.
  const Entry entries[] = {
      {dead, folder_with_page, false},
      {"vellobar-" + std::to_string(::getpid()), folder_with_page, true},   // this run
      {"vellobar-" + std::to_string(::getppid()), folder_with_page, true},  // a live process
      {"vellobar-" + std::to_string(other_ended), file, true},
      {"vellobar-" + std::to_string(third_ended), link_to_elsewhere, true},
      {"vellobar-0" + std::to_string(ended), folder_with_page, true},
      {"vellobar-x" + std::to_string(ended), folder_with_page, true},
      {"other-" + std::to_string(ended), folder_with_page, true},
  };
  for (const Entry& entry : entries) entry.make(temp.path() / entry.name);
  // A live run in another process namespace: its id means nothing here, but
  // it holds its folder.
  const pid_t unseen = ended_process();
  const fs::path held = temp.path() / ("vellobar-" + std::to_string(unseen));
  folder_with_page(held);
  // Without the hold, this folder would be in the same position as `dead` and be swept.
  ASSERT_TRUE(hold_page_folder(held));

  remove_stale_page_folders(temp.path(), ::getpid());
  for (const Entry& entry : entries) {
    // `symlink_status` examines the entry itself, so a surviving link counts whatever its target
    // is.
    EXPECT_EQ(fs::exists(fs::symlink_status(temp.path() / entry.name)), entry.stays) << entry.name;
  }
  EXPECT_TRUE(fs::exists(held / "1.jpg"));
  EXPECT_TRUE(fs::exists(temp.path() / "elsewhere" / "1.jpg"));
}

}  // namespace
}  // namespace vb
