// The launcher itself starts programs: allowed here.
#include <spawn.h>

int start(pid_t* pid, char** argv, char** environment) {
  return ::posix_spawnp(pid, argv[0], nullptr, nullptr, argv, environment);
}
