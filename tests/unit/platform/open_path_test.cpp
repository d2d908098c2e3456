#include "platform/open_path.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A stand-in xdg-open on PATH that records its arguments and then lingers, so
// the test can see the caller did not wait and that the child gets reaped.
TEST(OpenInExplorer, StartsStandInWithOneArgumentAndDoesNotWait) {
  char pattern[] = "/tmp/vb-open-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  const fs::path log = dir / "args";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log.string() << ".part'\nmv '" << log.string()
           << ".part' '" << log.string() << "'\nsleep 1\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

  const auto started = std::chrono::steady_clock::now();
  const auto result = vb::open_in_explorer("/tmp/a folder/--help");
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(result) << result.error();
  EXPECT_LT(elapsed, std::chrono::milliseconds(900));

  for (int i = 0; i < 100 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(log);
  std::string count, argument;
  std::getline(in, count);
  std::getline(in, argument);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, "file:///tmp/a%20folder/--help");

  // Once the stand-in ends it is reaped: no child of ours is left.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  fs::remove_all(dir);
}

TEST(OpenInExplorer, MissingProgramIsAnError) {
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  const auto result = vb::open_in_explorer("/tmp");
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

}  // namespace
