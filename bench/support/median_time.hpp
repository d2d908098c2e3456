#pragma once
// The median wall time of repeated runs: robust against the odd slow run on a
// shared machine.
#include <algorithm>
#include <chrono>
#include <vector>

namespace vb::bench {

template <class Work>
double median_ms(int runs, Work&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace vb::bench
