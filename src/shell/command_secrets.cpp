// secret_set and secret_delete: the front end is the only writer of secrets.
#include <string>

#include "secrets/secret_store.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {
namespace {

// VB_TRY returns early, so if either folder lookup fails, the command is answered with that error
// and no job is made.
Result<SecretPlaces> secret_places(const AppHandle& app) {
  return SecretPlaces{VB_TRY(app.app_config_dir()), VB_TRY(app.app_local_data_dir())};
}

// The error text passes through unchanged; success becomes a default-built AnswerJson, which is
// JSON null.
Answer null_on_success(Status status) {
  if (!status) return fail(status.error());
  return AnswerJson();
}

}  // namespace

Result<SlowJob> secret_set_command(CommandCall& call) {
  std::string id = VB_TRY(decode_arg<std::string>(call.args, call.name, "id"));
  std::string value = VB_TRY(decode_arg<std::string>(call.args, call.name, "value"));
  SecretPlaces places = VB_TRY(secret_places(call.app));
  // The job runs on a pool thread after `call` is gone, so it owns the folders, the id and the
  // value instead of referring to them.
  return SlowJob{[places = std::move(places), id = std::move(id), value = std::move(value)]() -> Answer {
    return null_on_success(secret_set_task(places, id, value));
  }};
}

Result<SlowJob> secret_delete_command(CommandCall& call) {
  std::string id = VB_TRY(decode_arg<std::string>(call.args, call.name, "id"));
  SecretPlaces places = VB_TRY(secret_places(call.app));
  return SlowJob{[places = std::move(places), id = std::move(id)]() -> Answer {
    return null_on_success(secret_delete_task(places, id));
  }};
}

}  // namespace vb
