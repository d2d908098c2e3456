/*
 * Raises a shared flag and answers null without waiting for a scan.
 */
#include "shell/commands.hpp"
#include "shell/scan_cancel.hpp"

namespace vb {

Answer cancel_scan_command(CommandCall&) {
  SCAN_CANCELLED.store(true);
  return Json(nullptr);
}

}  // namespace vb
