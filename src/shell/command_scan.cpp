#include "core/scan_cancel.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Result<SlowJob> scan_command(CommandCall& call) {
  std::string device = VB_TRY(decode_arg<std::string>(call.args, call.name, "device"));
  Json profile = VB_TRY(decode_any(call.args, call.name, "profile"));
  // Lowered only once the arguments are good, so a cancel sent while no scan
  // ran cannot stop this one, and a rejected scan leaves the flag alone.
  SCAN_CANCELLED.store(false);
  (void)device;
  (void)profile;
  return not_available_job(call.name);
}

}  // namespace vb
