// Commands whose subsystems this build does not hold: delivery to remote
// destinations and the printer list. Each reads its arguments
// in its own order, so the front end sees the final decoding texts, and
// answers "err.not_available:<name>".
#include <string>

#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {
Result<SlowJob> dest_test_command(CommandCall& call) {
  VB_TRY(decode_any(call.args, call.name, "dest"));
  return not_available_job(call.name);
}

Result<SlowJob> paperless_list_command(CommandCall& call) {
  VB_TRY(decode_any(call.args, call.name, "dest"));
  VB_TRY(decode_arg<std::string>(call.args, call.name, "kind"));
  return not_available_job(call.name);
}

Result<SlowJob> printer_list_command(CommandCall& call) { return not_available_job(call.name); }

}  // namespace vb
