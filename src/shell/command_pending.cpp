// Commands whose subsystems this build does not hold yet. Each reads its
// arguments in its own order, so the front end sees the final decoding texts
// today, and answers "err.not_available:<name>". Wiring a subsystem replaces
// one of these functions by a file of its own.
#include <string>
#include <vector>

#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {
namespace {

Answer not_available(const CommandCall& call) { return fail(not_available_text(call.name)); }

}  // namespace

Answer discard_command(CommandCall& call) { return not_available(call); }
Answer default_folder_command(CommandCall& call) { return not_available(call); }
Answer load_config_command(CommandCall& call) { return not_available(call); }
Answer ocr_langs_command(CommandCall& call) { return not_available(call); }

Answer save_config_command(CommandCall& call) {
  VB_TRY(decode_any(call.args, call.name, "config"));
  return not_available(call);
}

Answer export_profiles_command(CommandCall& call) {
  VB_TRY(decode_arg<std::string>(call.args, call.name, "path"));
  VB_TRY(decode_any(call.args, call.name, "profiles"));
  return not_available(call);
}

Result<SlowJob> discover_command(CommandCall& call) {
  VB_TRY(decode_arg<std::vector<std::string>>(call.args, call.name, "manual"));
  return not_available_job(call.name);
}

Result<SlowJob> capabilities_command(CommandCall& call) {
  VB_TRY(decode_arg<std::string>(call.args, call.name, "device"));
  return not_available_job(call.name);
}

Result<SlowJob> save_command(CommandCall& call) {
  VB_TRY(decode_any(call.args, call.name, "pages"));
  VB_TRY(decode_any(call.args, call.name, "profile"));
  VB_TRY(decode_arg<std::string>(call.args, call.name, "name"));
  VB_TRY(decode_arg<std::string>(call.args, call.name, "stamp"));
  VB_TRY(decode_arg<std::optional<std::string>>(call.args, call.name, "path"));
  VB_TRY(decode_arg<std::optional<std::string>>(call.args, call.name, "device"));
  return not_available_job(call.name);
}

Result<SlowJob> secret_set_command(CommandCall& call) {
  VB_TRY(decode_arg<std::string>(call.args, call.name, "id"));
  VB_TRY(decode_arg<std::string>(call.args, call.name, "value"));
  return not_available_job(call.name);
}

Result<SlowJob> secret_delete_command(CommandCall& call) {
  VB_TRY(decode_arg<std::string>(call.args, call.name, "id"));
  return not_available_job(call.name);
}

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
Result<SlowJob> update_check_command(CommandCall& call) { return not_available_job(call.name); }
Result<SlowJob> update_install_command(CommandCall& call) { return not_available_job(call.name); }

}  // namespace vb
