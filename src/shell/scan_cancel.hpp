#pragma once
// The one flag through which the user stops a running scan. `cancel_scan`
// raises it from the event-loop thread, the `scan` command lowers it before its
// job starts and hands it to the scan, whose job reads it after every received
// page. Single atomic loads and stores, no lock.
#include <atomic>

namespace vb {

inline std::atomic<bool> SCAN_CANCELLED{false};

}  // namespace vb
