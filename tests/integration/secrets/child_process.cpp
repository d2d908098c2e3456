/*
 * Starts a program with a given environment, feeds it a text on standard input and returns its
 * standard output and exit code. environment_with builds the variable list from this process's
 * own, and run_child passes such a list on as the child's complete environment. The two pipes are
 * used strictly in turn: the parent writes the input, closes that pipe so the child sees end of
 * file, reads until the child's output ends and then reaps it.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vb::test {
namespace {

// The pointers refer into the strings of the caller's vector, so that vector must stay alive and
// unchanged until the spawn call has returned. The closing null marks the end of the array.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    for (const auto& change : changes) {
      // Both names are compared with their '=' included, so "HOME=/tmp" replaces "HOME=/root" but
      // leaves "HOMEX=1" alone.
      if (text.substr(0, text.find('=') + 1) == change.substr(0, change.find('=') + 1)) replaced = true;
    }
    if (!replaced) environment.emplace_back(text);
  }
  environment.insert(environment.end(), changes.begin(), changes.end());
  return environment;
}

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      std::string_view input) {
  int to_child[2];
  int from_child[2];
  // Close-on-exec drops the four pipe ends in the child, while the copies made by dup2 as
  // descriptors 0 and 1 survive. A child that kept the write end of its own input would not see
  // end of file.
  if (::pipe2(to_child, O_CLOEXEC) != 0) return {};
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = environment;
  auto argument_pointers = pointers_to(arguments);
  auto variable_pointers = pointers_to(variables);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, argument_pointers.data(), variable_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  ChildResult result;
  if (spawned != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return result;
  }
  // Inputs here are small, well inside a pipe's buffer.
  while (!input.empty()) {
    const ssize_t n = ::write(to_child[1], input.data(), input.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(to_child[1]);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from_child[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(from_child[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status, so exit_code keeps its -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace vb::test
