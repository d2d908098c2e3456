/*
 * Supplies the real clock behind ScanClock as one stateless object, created on first use and
 * shared by every caller on any thread.
 */
#include "escl/scan_clock.hpp"

#include <thread>

namespace vb {
namespace {

class SteadyScanClock final : public ScanClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

ScanClock& steady_scan_clock() {
  static SteadyScanClock clock;
  return clock;
}

}  // namespace vb
