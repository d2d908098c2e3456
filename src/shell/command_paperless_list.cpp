// paperless_list: one of a Paperless-ngx server's lists for the destination
// editor, read page by page in a job.
#include <string>
#include <variant>

#include "secrets/secret_store.hpp"
#include "send/paperless_lists.hpp"
#include "settings/destination.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Result<SlowJob> paperless_list_command(CommandCall& call) {
  Destination destination = VB_TRY(read_destination_arg(call.args, call.name));
  std::string kind = VB_TRY(decode_arg<std::string>(call.args, call.name, "kind"));
  // Only a Paperless-ngx destination has these lists; nothing else is looked at.
  const Paperless* paperless = std::get_if<Paperless>(&destination);
  if (paperless == nullptr) return fail("err.dest_config:type");
  SecretPlaces places{VB_TRY(call.app.app_config_dir()), VB_TRY(call.app.app_local_data_dir())};
  return SlowJob{[settings = *paperless, places = std::move(places), kind = std::move(kind)]() -> Answer {
    const std::vector<Named> entries = VB_TRY(list_paperless(settings, places, kind));
    AnswerJson list = AnswerJson::array();
    for (const Named& named : entries) list.push_back(named_json(named));
    return list;
  }};
}

}  // namespace vb
