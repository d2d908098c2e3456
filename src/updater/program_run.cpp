/*
 * Starts other programs through posix_spawnp and turns failures into update error strings. Both
 * run_and_wait and spawn_detached go through start, which builds the argument vector and returns
 * the child's process id. The first then collects the child itself and judges its exit status; the
 * second passes the id to reap_in_background and returns without learning how the program ended.
 */
#include "updater/program_run.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/io_error.hpp"
#include "platform/spawn.hpp"

extern char** environ;

namespace vb {
namespace {

constexpr std::string_view install_prefix = "err.update_install:";

std::string program_error(const std::string& program, std::string_view detail) {
  return std::string(install_prefix) + program + ": " + std::string(detail);
}

// Ties both spawn objects to a scope, so they are destroyed on each way out of start. Copies are
// ruled out because two owners would destroy the same objects twice.
class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

Result<pid_t> start(const std::string& program, const std::vector<std::string>& arguments, bool detached) {
  std::vector<char*> argv;
  // Two more than the arguments: the program's name in front and the closing null pointer, so
  // three arguments need five entries.
  argv.reserve(arguments.size() + 2);
  // The entries borrow the callers' strings, which outlive the spawn call. The casts only satisfy
  // its signature; it does not write to the text.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  SpawnSettings settings;
  if (detached) {
    // The new program must outlive this one's end (which follows at once) and
    // its terminal's hang-up, and must not hold this program's sockets, pipes
    // or the downloaded file open.
    ::posix_spawnattr_setflags(&settings.attributes_, POSIX_SPAWN_SETSID);
    ::posix_spawn_file_actions_addclosefrom_np(&settings.actions_, 3);
  }
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, program.c_str(), &settings.actions_, &settings.attributes_, argv.data(), environ);
  // posix_spawnp returns its error number rather than setting errno.
  if (error != 0) return fail(program_error(program, io_error_text(error)));
  return pid;
}

}  // namespace

std::string exit_status_text(int wait_status) {
  // Asked first, because WEXITSTATUS means something only for a program that exited by itself.
  if (WIFSIGNALED(wait_status)) return "signal: " + std::to_string(WTERMSIG(wait_status));
  // Exit codes here are 0 to 255, so the hexadecimal form that large
  // Windows codes take never arises.
  return "exit code: " + std::to_string(WEXITSTATUS(wait_status));
}

Status run_and_wait(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t pid = VB_TRY(start(program, arguments, false));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // EINTR only says that a signal interrupted the wait; the child is still to be collected, so
    // the loop waits again.
    if (errno != EINTR) return fail(program_error(program, io_error_text(errno)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return fail(program_error(program, exit_status_text(status)));
}

Status spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t pid = VB_TRY(start(program, arguments, true));
  // A child that ends while this program still runs would stay a zombie until someone waits for
  // it.
  reap_in_background(pid);
  return {};
}

}  // namespace vb
