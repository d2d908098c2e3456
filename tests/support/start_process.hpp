#pragma once
// Starts a server or tool that a test needs and reads the first line it
// prints: the doubles print their base URL once their port is bound, so the
// test may talk to them as soon as this returns.
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vb::testing {

struct StartedProcess {
  pid_t pid = -1;          // -1 when it could not start
  std::string first_line;  // without its line end; empty when nothing came
};

inline StartedProcess start_reading_first_line(std::vector<std::string> arguments) {
  StartedProcess started;
  int out[2];
  if (arguments.empty() || ::pipe(out) != 0) return started;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) started.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') started.first_line += c;
  ::close(out[0]);
  return started;
}

}  // namespace vb::testing
