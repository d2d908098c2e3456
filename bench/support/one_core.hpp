#pragma once
// Benchmarks measure the work of one core: the goals are stated per core.
#include <sched.h>

#include <cstdio>

namespace vb::bench {

inline void pin_to_one_core() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) std::printf("pinned to cpu %d\n", cpu);
    return;
  }
}

}  // namespace vb::bench
