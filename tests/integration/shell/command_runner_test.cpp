// The headless command runner as its users drive it: JSON lines in, JSON
// lines out, the page folder made private and gone at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "support/run_command.hpp"

// posix_spawn takes the child's whole environment from its caller, so start copies these entries
// into the list it builds.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string runner = VELLOBAR_BINARY_DIR "/bin/vellobar-cmd";

// The descriptors are the test's ends of three pipes and are closed by hand: read_all closes the
// one it reads, the test closes input, and wait_for collects the process.
struct Child {
  pid_t pid = -1;
  int input = -1;   // the child's standard input
  int output = -1;  // its standard output
  int errors = -1;  // its standard error
};

Child start(const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the test's own ends out of the child. If the child held a copy of the
  // input's write end, closing input would not bring it the end of its commands. The copies made
  // by dup2 onto 0, 1 and 2 stay open.
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> env_strings = environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // An inherited TMPDIR is dropped, so the one given by the test is the only one in the list.
    if (!entry.starts_with("TMPDIR=")) env_strings.push_back(entry);
  }
  std::vector<char*> env;
  // The pointers are taken only once the list is complete, because a growing vector moves its
  // strings.
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::string program = runner;
  char* argv[] = {program.data(), nullptr};
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends have been closed above, so the test sees the end of the output once the
  // child's own copies are gone.
  child.input = in[1];
  child.output = out[0];
  child.errors = err[0];
  return child;
}

void send(const Child& child, std::string_view text) {
  ASSERT_EQ(::write(child.input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Reads until the writing side is closed and then closes the descriptor, so it can be used once
// for each pipe.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Gives -1 for a process that a signal killed, which keeps that apart from a normal exit with a
// code. It is called after the output has been read, since a child blocked on a full pipe would
// not end.
int wait_for(const Child& child) {
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<vb::Json> lines_of(const std::string& text) {
  std::vector<vb::Json> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(*vb::parse_json(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// Gives each test a temporary root of its own, where the runner's page folder can be found by its
// process number.
class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable string; root copies the result
    // before the string goes out of scope.
    std::string pattern = (fs::temp_directory_path() / "vb-runner-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(TempRoot, AnswersEachLineByNumberWithTheExactDecodingTexts) {
  Child child = start({"TMPDIR=" + root.string()});
  send(child,
       "{\"cmd\":\"render\",\"args\":{\"id\":1.5,\"rot\":0,\"size\":400}}\n"
       "{\"cmd\":\"render\",\"args\":{\"rot\":0,\"size\":400}}\n"
       "{\"cmd\":\"scan\",\"args\":{}}\n"
       "{\"cmd\":\"cancel_scan\",\"args\":{}}\n"
       "{\"cmd\":\"Scan\"}\n"
       "{\"cmd\":\"render\",\"args\":{\"id\":1,\"rot\":0,\"size\":400,\"crop\":null,\"adj\":null,\"x\":1}}\n");
  ::close(child.input);
  const std::string output = read_all(child.output);
  read_all(child.errors);
  EXPECT_EQ(wait_for(child), 0);
  std::map<int, vb::Json> by_id;
  // Sorting by number makes the checks independent of the order in which the answers arrive. The
  // lines are numbered from 0 in the order sent.
  for (const vb::Json& line : lines_of(output)) by_id[line["id"].get<int>()] = line;
  ASSERT_EQ(by_id.size(), 6u) << output;
  EXPECT_EQ(by_id[0]["error"], "invalid args `id` for command `render`: invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(by_id[1]["error"], "invalid args `id` for command `render`: command render missing required key id");
  EXPECT_EQ(by_id[2]["error"], "invalid args `device` for command `scan`: command scan missing required key device");
  EXPECT_EQ(by_id[3], vb::Json::parse(R"({"id":3,"ok":true,"value":null})"));
  EXPECT_EQ(by_id[4]["error"], "command Scan not found");
  EXPECT_EQ(by_id[5]["error"], "err.page_missing");  // decoded; no such page
  // The answer line keeps its documented key order.
  EXPECT_NE(output.find(R"({"id":3,"ok":true,"value":null})"), std::string::npos);
}

TEST_F(TempRoot, ThePageFolderIsPrivateWhileRunningAndGoneAtTheEnd) {
  Child child = start({"TMPDIR=" + root.string()});
  // The folder's name ends in the child's process number: process 4711 uses vellobar-4711.
  const fs::path folder = root / ("vellobar-" + std::to_string(child.pid));
  send(child, "{\"cmd\":\"cancel_scan\",\"args\":{}}\n");
  char byte;
  ASSERT_EQ(::read(child.output, &byte, 1), 1);  // the first answer: start-up is done
  struct stat info {};
  // lstat does not follow links, so a symbolic link under this name would fail the directory
  // check.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ::close(child.input);
  read_all(child.output);
  read_all(child.errors);
  EXPECT_EQ(wait_for(child), 0);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TempRoot, ATerminatedRunnerStillRemovesItsPages) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    Child child = start({"TMPDIR=" + root.string()});
    const fs::path folder = root / ("vellobar-" + std::to_string(child.pid));
    send(child, "{\"cmd\":\"cancel_scan\",\"args\":{}}\n");
    char byte;
    ASSERT_EQ(::read(child.output, &byte, 1), 1);
    ASSERT_TRUE(fs::is_directory(folder));
    ::kill(child.pid, signal);
    // Input is still open here, so it is the signal and not the end of the commands that makes the
    // runner finish.
    read_all(child.output);
    read_all(child.errors);
    ::close(child.input);
    // The runner must exit by itself with this code, 143 for SIGTERM (128 + 15); death by the
    // signal would give -1.
    EXPECT_EQ(wait_for(child), 128 + signal);
    EXPECT_FALSE(fs::exists(folder)) << signal;
  }
}

TEST_F(TempRoot, AnUnusableTemporaryFolderEndsStartUpWith101) {
  // /dev/null is not a directory, so no page folder can be made below it.
  Child child = start({"TMPDIR=/dev/null"});
  ::close(child.input);
  EXPECT_EQ(read_all(child.output), "");
  const std::string errors = read_all(child.errors);
  EXPECT_EQ(wait_for(child), 101);
  EXPECT_TRUE(errors.starts_with("Temp-Verzeichnis")) << errors;
}

// --help names the README that documents the protocol; any other argument is a
// mistake, so the runner does not start reading commands it was not meant to get.
TEST(CommandRunnerOptions, HelpPointsToTheDocumentationAndOtherOptionsAreRefused) {
  const auto run = [](const std::string& option) {
    // Errors are merged into the output and the exit code becomes its last line. The empty input
    // lets a runner that did start reading commands end at once instead of waiting.
    const std::string out = vb::testing::run_command(runner + " " + option + " 2>&1 </dev/null; echo \"exit $?\"");
    return out;
  };
  const std::string help = run("--help");
  EXPECT_TRUE(help.starts_with("usage: vellobar-cmd")) << help;
  EXPECT_NE(help.find("tools/vellobar_cmd/README.md"), std::string::npos) << help;
  EXPECT_TRUE(help.ends_with("exit 0\n")) << help;
  const std::string wrong = run("--verbose");
  EXPECT_TRUE(wrong.starts_with("usage: vellobar-cmd")) << wrong;
  EXPECT_TRUE(wrong.ends_with("exit 2\n")) << wrong;
  EXPECT_TRUE(std::filesystem::exists(VELLOBAR_SOURCE_DIR "/tools/vellobar_cmd/README.md"));
}

}  // namespace
