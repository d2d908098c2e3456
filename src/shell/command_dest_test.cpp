// dest_test: "Test connection" of the destination editor, as a job because
// it talks to the destination.
#include "secrets/secret_store.hpp"
#include "send/destination_test.hpp"
#include "settings/destination.hpp"
#include "shell/commands.hpp"

namespace vb {

Result<SlowJob> dest_test_command(CommandCall& call) {
  Destination destination = VB_TRY(read_destination_arg(call.args, call.name));
  SecretPlaces places{VB_TRY(call.app.app_config_dir()), VB_TRY(call.app.app_local_data_dir())};
  return SlowJob{[destination = std::move(destination), places = std::move(places)]() -> Answer {
    return AnswerJson(VB_TRY(test_destination(destination, places)));
  }};
}

}  // namespace vb
