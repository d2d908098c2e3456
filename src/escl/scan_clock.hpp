#pragma once
// The monotonic clock and the sleeps of the scan job, given to it so that
// tests can run its 30-second and 120-second windows without waiting.
#include <chrono>

namespace vb {

class ScanClock {
 public:
  virtual ~ScanClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The steady clock and real sleeps of the calling thread.
ScanClock& steady_scan_clock();

}  // namespace vb
