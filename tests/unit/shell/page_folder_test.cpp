#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "shell/startup.hpp"
#include "test_app.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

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
  fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "vellobar-2");
  EXPECT_EQ(create_page_folder(temp.path(), 1).error(), "Not a directory (os error 20)");
  EXPECT_EQ(create_page_folder(temp.path(), 2).error(), "Not a directory (os error 20)");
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

}  // namespace
}  // namespace vb
