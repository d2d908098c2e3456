// A delivery that starts its program itself, past the one launcher: both
// calls are faults.
#include <spawn.h>
#include <cstdlib>

int run(char** argv, char** environment) {
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environment) != 0) return -1;
  return std::system("lp scan.pdf");
}
