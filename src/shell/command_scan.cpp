#include "escl/scan_driver.hpp"
#include "settings/readers.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"
#include "shell/scan_cancel.hpp"
#include "shell/scan_output.hpp"

namespace vb {

Result<SlowJob> scan_command(CommandCall& call) {
  std::string device = VB_TRY(decode_arg<std::string>(call.args, call.name, "device"));
  Profile profile = VB_TRY(decode_arg<Profile>(call.args, call.name, "profile"));
  // Lowered only once the arguments are good, so a cancel sent while no scan
  // ran cannot stop this one, and a rejected scan leaves the flag alone.
  SCAN_CANCELLED.store(false);
  Session* session = call.app.session();
  if (session == nullptr) return not_available_job(call.name);
  AppHandle& app = call.app;
  return SlowJob{.work = [device = std::move(device), profile = std::move(profile), session, &app]() -> Answer {
    SessionScanOutput output(*session, app);
    const std::uint64_t kept = VB_TRY(run_scan_task(device, profile, output, SCAN_CANCELLED));
    return AnswerJson(kept);
  }};
}

}  // namespace vb
