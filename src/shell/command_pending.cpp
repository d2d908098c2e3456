// Commands whose subsystems this build does not hold: self-update. Each
// reads its arguments in its own order, so the front end sees the final
// decoding texts, and answers "err.not_available:<name>".
#include <string>

#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {
Result<SlowJob> update_check_command(CommandCall& call) { return not_available_job(call.name); }
Result<SlowJob> update_install_command(CommandCall& call) { return not_available_job(call.name); }

}  // namespace vb
