#pragma once
// Ends a server or tool that a test started: SIGTERM, then waits for it, so
// no process of one test outlives it.
#include <signal.h>
#include <sys/wait.h>

namespace vb::testing {

inline void stop_process(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace vb::testing
