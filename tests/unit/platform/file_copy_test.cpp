#include "platform/file_copy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vb::testing::TempFolder;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class T>
std::string error_of(const vb::Result<T>& result) {
  return result ? "" : result.error();
}

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
  return found;
}

// The copy carries the source's permission bits whatever the umask, and
// replacing gives the name a new file: a hard link to the old one keeps the
// old bytes instead of being rewritten in place.
TEST(FileCopy, CopiesPermissionsAndReplacesTheNameNotTheFile) {
  TempFolder temp;
  const fs::path source = temp.path / "scan.pdf", folder = temp.path / "dest";
  fs::create_directories(folder);
  std::ofstream(source) << "new";
  ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
  std::ofstream(folder / "scan.pdf") << "old";
  fs::create_hard_link(folder / "scan.pdf", temp.path / "kept");
  const mode_t umask = ::umask(077);
  const vb::Status over = vb::copy_over_file(source, folder / "scan.pdf");
  const auto fresh = vb::copy_to_new_file(source, folder / "fresh.pdf", {});
  ::umask(umask);
  ASSERT_TRUE(over) << over.error();
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(*fresh, folder / "fresh.pdf");
  for (const char* name : {"scan.pdf", "fresh.pdf"}) {
    struct stat status{};
    ASSERT_EQ(::stat((folder / name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751u) << name;
    EXPECT_EQ(contents(folder / name), "new") << name;
  }
  EXPECT_EQ(contents(temp.path / "kept"), "old");
  EXPECT_EQ(names(folder), (std::set<std::string>{"fresh.pdf", "scan.pdf"}));
}

// A link at the target's name that leads to the source is the copy onto the
// file itself: left as it is, still the link, the source untouched.
TEST(FileCopy, OverALinkToTheSourceWritesNothing) {
  TempFolder temp;
  const fs::path source = temp.path / "scan.pdf", folder = temp.path / "dest";
  fs::create_directories(folder);
  std::ofstream(source) << "scan";
  fs::create_symlink(source, folder / "scan.pdf");
  const vb::Status copied = vb::copy_over_file(source, folder / "scan.pdf");
  EXPECT_TRUE(copied) << copied.error();
  EXPECT_TRUE(fs::is_symlink(folder / "scan.pdf"));
  EXPECT_EQ(contents(source), "scan");
  EXPECT_EQ(names(folder), (std::set<std::string>{"scan.pdf"}));
}

// Every failure answers the system's text and leaves no file behind, named
// or hidden.
TEST(FileCopy, FailuresLeaveNothingInTheFolder) {
  TempFolder temp;
  const fs::path source = temp.path / "scan.pdf", folder = temp.path / "dest";
  fs::create_directories(folder / "taken.pdf");
  std::ofstream(folder / "kept.pdf") << "kept";
  std::ofstream(source) << "scan";
  const auto give_up = [](const fs::path& taken) { return taken; };
  const struct {
    const char* name;
    std::string got;
    std::string error;
  } cases[] = {
      {"over a folder", error_of(vb::copy_over_file(source, folder / "taken.pdf")), "Is a directory (os error 21)"},
      {"taken, no rule", error_of(vb::copy_to_new_file(source, folder / "kept.pdf", {})), "File exists (os error 17)"},
      {"taken, rule gives up", error_of(vb::copy_to_new_file(source, folder / "kept.pdf", give_up)),
       "File exists (os error 17)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.error) << c.name;
  EXPECT_EQ(names(folder), (std::set<std::string>{"kept.pdf", "taken.pdf"}));
  EXPECT_EQ(contents(folder / "kept.pdf"), "kept");
}

}  // namespace
