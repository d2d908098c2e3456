// The scanner commands that only look: the device list and one device's
// capabilities.
#include <string>
#include <vector>

#include "escl/discovery_task.hpp"
#include "escl/fetch_capabilities.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Result<SlowJob> discover_command(CommandCall& call) {
  std::vector<std::string> manual = VB_TRY(decode_arg<std::vector<std::string>>(call.args, call.name, "manual"));
  return SlowJob{[manual = std::move(manual)]() -> Answer { return discover_task(manual); }};
}

Result<SlowJob> capabilities_command(CommandCall& call) {
  std::string device = VB_TRY(decode_arg<std::string>(call.args, call.name, "device"));
  return SlowJob{[device = std::move(device)]() -> Answer { return capabilities_task(device); }};
}

}  // namespace vb
