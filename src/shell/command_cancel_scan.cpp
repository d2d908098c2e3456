#include "core/scan_cancel.hpp"
#include "shell/commands.hpp"

namespace vb {

Answer cancel_scan_command(CommandCall&) {
  SCAN_CANCELLED.store(true);
  return Json(nullptr);
}

}  // namespace vb
