#include "platform/spawn.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vb::LaunchOptions;
using vb::ProgramEnding;

// The starting thread as the command runner and libraries leave it: the stop
// signals blocked (the runner takes them in a loop of its own), others
// ignored. Put back at the end.
class HostileSignals {
 public:
  HostileSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &old_mask_);
    for (int signal : ignored) {
      struct sigaction ignore{};
      ignore.sa_handler = SIG_IGN;
      sigaction(signal, &ignore, &old_actions_[signal]);
    }
  }
  ~HostileSignals() {
    for (int signal : ignored) sigaction(signal, &old_actions_[signal], nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  HostileSignals(const HostileSignals&) = delete;
  HostileSignals& operator=(const HostileSignals&) = delete;

  static constexpr int ignored[] = {SIGPIPE, SIGUSR2, SIGQUIT};

 private:
  sigset_t old_mask_;
  std::map<int, struct sigaction> old_actions_;
};

// The signals between the classic ones and SIGRTMIN that the C library keeps
// for its threads: its posix_spawn leaves them ignored in the child, and no
// signal set can name them. A program on the C library sets them up again as
// it starts.
std::uint64_t library_signals() {
  std::uint64_t bits = 0;
  for (int signal = SIGSYS + 1; signal < SIGRTMIN; ++signal) bits |= std::uint64_t{1} << (signal - 1);
  return bits;
}

// "SigBlk" and "SigIgn" of a /proc status text as bit masks, the library's
// own signals left out.
std::map<std::string, std::uint64_t> signal_fields(const std::string& status) {
  std::map<std::string, std::uint64_t> fields;
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    for (const char* name : {"SigBlk", "SigIgn"}) {
      if (line.starts_with(std::string(name) + ":")) {
        fields[name] = std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & ~library_signals();
      }
    }
  }
  return fields;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::map<std::string, std::uint64_t> clean{{"SigBlk", 0}, {"SigIgn", 0}};

TEST(StartedPrograms, BeginWithNoSignalBlockedAndNoneIgnored) {
  vb::testing::TempFolder temp;
  const HostileSignals hostile;
  // The fixture holds: this thread blocks and ignores.
  const auto own = signal_fields(read("/proc/thread-self/status"));
  ASSERT_NE(own, clean);

  const auto captured = vb::run_program_captured("cat", {"/proc/self/status"});
  ASSERT_TRUE(captured) << captured.error().message();
  EXPECT_EQ(signal_fields(captured->out), clean) << "captured";

  // The shell hands its own state on to cat unchanged: it can neither unblock
  // a signal nor take back one ignored when it started.
  const std::pair<const char*, LaunchOptions> launches[] = {
      {"plain", {}},
      {"own session, our input", {.inherit_input = true, .own_session = true}},
  };
  for (const auto& [name, options] : launches) {
    const fs::path report = temp.path / name;
    const auto started = vb::start_program("sh", {"-c", "exec cat /proc/self/status > \"$0\"", report.string()}, options);
    ASSERT_TRUE(started) << name << ": " << started.error().message();
    const auto ending = vb::wait_for_program(*started);
    ASSERT_TRUE(ending && ending->succeeded()) << name;
    EXPECT_EQ(signal_fields(read(report)), clean) << name;
  }
}

TEST(StartedPrograms, EndByTheSignalsTheStarterBlocksOrIgnores) {
  const HostileSignals hostile;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) {
    const auto captured = vb::run_program_captured("sh", {"-c", "kill -" + std::to_string(signal) + " $$; echo survived"});
    ASSERT_TRUE(captured) << signal;
    EXPECT_EQ(captured->ending.signalled, true) << signal;
    EXPECT_EQ(captured->ending.code, signal);
    EXPECT_EQ(captured->out, "") << signal;
  }
}

TEST(StartedPrograms, AWaitWithinALimitAnswersNoneWhileTheProgramRuns) {
  const auto started = vb::start_program("sleep", {"30"});
  ASSERT_TRUE(started);
  const auto running = vb::wait_for_program_within(*started, std::chrono::milliseconds(100));
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->has_value());
  ASSERT_EQ(::kill(*started, SIGTERM), 0);
  const auto ended = vb::wait_for_program_within(*started, std::chrono::seconds(10));
  ASSERT_TRUE(ended && ended->has_value());
  EXPECT_EQ(**ended, (ProgramEnding{true, SIGTERM}));

  const auto quick = vb::start_program("sh", {"-c", "exit 3"});
  ASSERT_TRUE(quick);
  const auto exited = vb::wait_for_program_within(*quick, std::chrono::seconds(10));
  ASSERT_TRUE(exited && exited->has_value());
  EXPECT_EQ(**exited, (ProgramEnding{false, 3}));
}

}  // namespace
