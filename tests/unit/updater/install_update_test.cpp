/*
 * Checks the steps that put a downloaded update in place: which programs each kind of installation
 * calls, how an AppImage is swapped, how started programs report failure, and the file digest.
 * install_calls is compared as plain data and starts nothing, while run_and_wait and
 * spawn_detached run real shell commands. File tests work in a temporary folder of their own, and
 * failures are expected as texts that begin with err.update_install.
 */
#include "updater/install_update.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/temp_folder.hpp"
#include "updater/update_install_task.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<ProgramCall>;

// Replaces the content of an existing file but leaves its mode. The stream is a temporary and
// closes at the end of the statement, so the bytes are there for the next line.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
// A missing file reads as an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
// The mask drops the file type and keeps the permission, set-id and sticky bits. A missing file
// gives 0, because the struct starts zeroed.
mode_t mode_of(const fs::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Where a package tool installs first, a second call starts the program again; in each row with
// calls the last one has its flag false. An AppImage has just the start, and none has no calls at
// all.
TEST(InstallCalls, EachKindsProgramsInOrder) {
  const std::string f = "/d/update/file";
  const std::pair<InstallKind, Calls> cases[] = {
      {InstallKind::Flatpak,
       {{true, "flatpak-spawn", {"--host", "flatpak", "install", "--user", "-y", "--noninteractive", f}},
        {false, "flatpak-spawn", {"--host", "flatpak", "run", "de.nordquillant.vellobar"}}}},
      {InstallKind::AppImage, {{false, "/apps/Vellobar.AppImage", {}}}},
      {InstallKind::Deb, {{true, "pkexec", {"apt-get", "install", "-y", f}}, {false, "/usr/bin/vellobar", {}}}},
      {InstallKind::Rpm, {{true, "pkexec", {"rpm", "-U", f}}, {false, "/usr/bin/vellobar", {}}}},
      {InstallKind::Pacman,
       {{true, "pkexec", {"pacman", "-U", "--noconfirm", f}}, {false, "/usr/bin/vellobar", {}}}},
      {InstallKind::NsisSetup, {{false, f, {"/P", "/R", "/UPDATE"}}}},
      {InstallKind::Msi,
       {{false, "msiexec.exe", {"/i", f, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True"}}}},
      {InstallKind::none, {}},
  };
  for (const auto& [kind, calls] : cases) {
    // All kinds get the same arguments, but the scope shows up just in the Flatpak row and the
    // AppImage path just in its own.
    EXPECT_EQ(install_calls(kind, f, "--user", "/apps/Vellobar.AppImage"), calls) << static_cast<int>(kind);
  }
}

// The third row names the user's folder, yet it lacks the [Instance] heading and holds a byte that
// is not valid UTF-8; it gives --system, as a missing file does.
TEST(FlatpakScope, UserOnlyWhenTheSandboxNamesTheUsersFolder) {
  testing::TempFolder temp;
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"[Instance]\napp-path=/home/a/.local/share/flatpak/app/x\n", "--user"},
      {"[Instance]\napp-path=/var/lib/flatpak/app/x\n", "--system"},
      {"app-path=/home/a/.local/share/flatpak/\xff\n", "--system"},
      {std::nullopt, "--system"},
  };
  for (const auto& [text, scope] : cases) {
    const fs::path info = temp.path / ".flatpak-info";
    // Without this the row with no file would read the text of the row before.
    fs::remove(info);
    if (text) write(info, *text);
    EXPECT_EQ(flatpak_scope(info), scope) << text.value_or("(no file)");
  }
}

TEST(ReplaceAppImage, TheNewProgramKeepsTheOldMode) {
  testing::TempFolder temp;
  const fs::path download = temp.path / "download";
  write(download, "new release");
  ::chmod(download.c_str(), 0644);
  // Mode before and after. 0644 becomes 0744 because the owner's execute bit, 0100, is added; the
  // other two have it already. The download is 0644 in each round, so 0755 and 0700 can come only
  // from the old program.
  const std::pair<mode_t, mode_t> cases[] = {{0755, 0755}, {0700, 0700}, {0644, 0744}};
  for (const auto& [before, after] : cases) {
    const fs::path target = temp.path / "Vellobar.AppImage";
    write(target, "old release");
    ::chmod(target.c_str(), before);
    ASSERT_TRUE(replace_appimage(download, target));
    EXPECT_EQ(read(target), "new release");
    EXPECT_EQ(mode_of(target), after) << std::oct << before;
    // The staged copy beside the target has to be gone after the swap.
    EXPECT_FALSE(fs::exists(temp.path / "Vellobar.AppImage.new"));
  }
}

// The source does not exist, so the copy fails before the target is touched.
TEST(ReplaceAppImage, AFailedCopyLeavesTheOldProgramAndNoStagedFile) {
  testing::TempFolder temp;
  const fs::path target = temp.path / "Vellobar.AppImage";
  write(target, "old release");
  const auto replaced = replace_appimage(temp.path / "missing", target);
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(replaced.error().starts_with("err.update_install:")) << replaced.error();
  EXPECT_EQ(read(target), "old release");
  EXPECT_FALSE(fs::exists(temp.path / "Vellobar.AppImage.new"));
}

// A normal end with a code other than 0 and an end by signal get different texts. In the last row
// $$ is the shell's own process id, so the shell kills itself.
TEST(RunAndWait, EndsAreNamedAfterTheProgram) {
  const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
      {{"-c", "exit 0"}, std::nullopt},
      {{"-c", "exit 1"}, "err.update_install:sh: exit code: 1"},
      {{"-c", "exit 126"}, "err.update_install:sh: exit code: 126"},
      {{"-c", "kill -9 $$"}, "err.update_install:sh: signal: 9"},
  };
  for (const auto& [arguments, error] : cases) {
    const Status ran = run_and_wait("sh", arguments);
    if (error) EXPECT_EQ(ran, fail(*error)) << arguments[1];
    else EXPECT_TRUE(ran) << arguments[1];
  }
  EXPECT_EQ(run_and_wait("no-such-program-here", {}),
            fail("err.update_install:no-such-program-here: No such file or directory (os error 2)"));
  // A program that cannot be started is reported to the caller here too, although a detached one
  // is not waited for.
  EXPECT_EQ(spawn_detached("no-such-program-here", {}),
            fail("err.update_install:no-such-program-here: No such file or directory (os error 2)"));
}

TEST(SpawnDetached, TheProgramRunsInItsOwnSessionWithOnlyTheStandardStreams) {
  testing::TempFolder temp;
  const fs::path report = temp.path / "report";
  const fs::path done = temp.path / "done";
  // A descriptor of ours that the program must not inherit.
  const int held = ::open(temp.path.c_str(), O_RDONLY);
  // A number below 3 would be confused with the standard streams in the counts below.
  ASSERT_GE(held, 3);
  // Field 6 of the stat file is the session id, and $$ stays the shell's id inside the commands it
  // starts. The report is renamed once complete, so the file the loop waits for is not seen half
  // written.
  const std::string script = "cut -d' ' -f6 /proc/$$/stat > '" + report.string() + "'; ls /proc/$$/fd >> '" + report.string() +
                             "'; mv '" + report.string() + "' '" + done.string() + "'";
  ASSERT_TRUE(spawn_detached("sh", {"-c", script}));
  // Waits up to 500 x 10 ms = 5 s. After a time-out the file reads as empty, and the last check
  // fails with 0 instead of 3.
  for (int i = 0; i < 500 && !fs::exists(done); ++i) ::usleep(10'000);
  ::close(held);
  std::istringstream lines(read(done));
  pid_t session = 0;
  lines >> session;
  // An equal id would mean that the program still belongs to the session of this test.
  EXPECT_NE(session, ::getsid(0));
  std::vector<int> descriptors;
  for (int fd; lines >> fd;) descriptors.push_back(fd);
  // The shell keeps descriptors of its own (dash parks one at 10); ours is gone.
  EXPECT_EQ(std::count(descriptors.begin(), descriptors.end(), held), 0) << held;
  EXPECT_EQ(std::count_if(descriptors.begin(), descriptors.end(), [](int fd) { return fd <= 2; }), 3);
}

// Covers an empty file, which has a digest and is no error, a short one, and a million bytes that
// have to be hashed across reads.
TEST(FileSha256, TheDigestOfFilesLargerThanOneChunk) {
  testing::TempFolder temp;
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [bytes, digest] : cases) {
    write(temp.path / "f", bytes);
    EXPECT_EQ(file_sha256(temp.path / "f"), std::string(digest));
  }
  EXPECT_TRUE(file_sha256(temp.path / "missing").error().starts_with("err.update_install:"));
}

}  // namespace
}  // namespace vb
