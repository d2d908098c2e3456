#include "platform/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "core/io_error.hpp"
#include "platform/descriptor.hpp"

extern char** environ;

namespace vb {
namespace {

using detail::Descriptor;

std::error_code errno_code(int value) { return {value, std::generic_category()}; }

// What every child is started with: its standard streams (`out` and `err`,
// when given, become its standard output and error), no other descriptor,
// and a clean signal state.
class ChildSetup {
 public:
  ChildSetup(int out, int err, const LaunchOptions& options) {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
    int failed = 0;
    if (!options.inherit_input) {
      failed = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (failed == 0 && out >= 0) failed = ::posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO);
    if (failed == 0 && err >= 0) failed = ::posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO);
    // Descriptors opened without O_CLOEXEC elsewhere in the process (a
    // library's socket, another job's file) must not reach the child.
    if (failed == 0) failed = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    // The mask and the ignored signals would otherwise pass from the starting
    // thread: the command runner blocks SIGTERM, SIGINT and SIGHUP to take
    // them in its own loop, and a child would never end by them. (The C
    // library's two internal signals stay ignored: no set can name them, and
    // a program on the C library takes them back as it starts.)
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.own_session) flags |= POSIX_SPAWN_SETSID;
    if (failed == 0) failed = ::posix_spawnattr_setsigmask(&attributes_, &none);
    if (failed == 0) failed = ::posix_spawnattr_setsigdefault(&attributes_, &all);
    if (failed == 0) failed = ::posix_spawnattr_setflags(&attributes_, flags);
    error_ = failed;
  }
  ~ChildSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  ChildSetup(const ChildSetup&) = delete;
  ChildSetup& operator=(const ChildSetup&) = delete;

  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  int error_ = 0;
};

std::expected<pid_t, std::error_code> start_with(const std::string& program, const std::vector<std::string>& arguments,
                                                 int out, int err, const LaunchOptions& options) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const ChildSetup setup(out, err, options);
  if (setup.error() != 0) return std::unexpected(errno_code(setup.error()));
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  if (error != 0) return std::unexpected(errno_code(error));
  return pid;
}

ProgramEnding ending_of(int status) {
  if (WIFSIGNALED(status)) return ProgramEnding{true, WTERMSIG(status)};
  return ProgramEnding{false, WEXITSTATUS(status)};
}

std::expected<std::array<Descriptor, 2>, std::error_code> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno_code(errno));
  return std::array<Descriptor, 2>{Descriptor(ends[0]), Descriptor(ends[1])};
}

// Reads both pipes until the child has closed them.
std::expected<void, std::error_code> drain(Descriptor& out, Descriptor& err, std::string& out_text, std::string& err_text) {
  while (out.get() >= 0 || err.get() >= 0) {
    std::array<pollfd, 2> ready{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_code(errno));
    }
    for (std::size_t i = 0; i < ready.size(); ++i) {
      if (ready[i].fd < 0 || ready[i].revents == 0) continue;
      Descriptor& stream = i == 0 ? out : err;
      std::string& text = i == 0 ? out_text : err_text;
      char chunk[4096];
      const ssize_t n = ::read(stream.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(errno_code(errno));
      if (n == 0) stream.reset();
      else text.append(chunk, static_cast<std::size_t>(n));
    }
  }
  return {};
}

}  // namespace

std::expected<pid_t, std::error_code> start_program(const std::string& program, const std::vector<std::string>& arguments,
                                                    const LaunchOptions& options) {
  return start_with(program, arguments, -1, -1, options);
}

Result<pid_t> spawn_program(const std::string& program, const std::vector<std::string>& arguments) {
  auto started = start_program(program, arguments);
  if (!started) return fail(io_error_text(started.error()));
  return *started;
}

std::expected<ProgramEnding, std::error_code> wait_for_program(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno_code(errno));
  }
  return ending_of(status);
}

std::expected<std::optional<ProgramEnding>, std::error_code> wait_for_program_within(pid_t pid,
                                                                                     std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return ending_of(status);
    if (done < 0 && errno != EINTR) return std::unexpected(errno_code(errno));
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::expected<ProgramOutput, std::error_code> run_program_captured(const std::string& program,
                                                                   const std::vector<std::string>& arguments) {
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  const auto pid = start_with(program, arguments, (*out)[1].get(), (*err)[1].get(), {});
  if (!pid) return std::unexpected(pid.error());
  // Only the child may hold the writing ends, or the reads never see the end.
  (*out)[1].reset();
  (*err)[1].reset();
  ProgramOutput output;
  const auto drained = drain((*out)[0], (*err)[0], output.out, output.err);
  // Waited for even when reading failed, so no zombie stays behind; the
  // reading ends are closed first, so a child still writing ends too.
  (*out)[0].reset();
  (*err)[0].reset();
  const auto ending = wait_for_program(*pid);
  if (!drained) return std::unexpected(drained.error());
  if (!ending) return std::unexpected(ending.error());
  output.ending = *ending;
  return output;
}

void reap_in_background(pid_t pid) {
  // The thread touches nothing but the pid, so it may outlive its caller.
  try {
    std::thread([pid] { (void)wait_for_program(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until this program ends,
    // which is better than holding up the caller until the child ends.
  }
}

}  // namespace vb
