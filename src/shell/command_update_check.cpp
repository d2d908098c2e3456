// Whether a newer release is out for the way this copy was installed.
#include "shell/commands.hpp"
#include "updater/release_check.hpp"

namespace vb {

Result<SlowJob> update_check_command(CommandCall&) {
  const InstallKind kind = detect_install_kind();
  // A copy that no package installed cannot update itself: no request at all.
  if (kind == InstallKind::none) return SlowJob{[]() -> Answer { return AnswerJson(nullptr); }};
  return SlowJob{[kind]() -> Answer {
    const UpdateConfig config = built_in_update_config();
    const http::Client client = VB_TRY(update_http_client(config));
    const std::optional<UpdateInfo> release = VB_TRY(fetch_latest_release(client, config, kind, config.own_version));
    if (!release) return AnswerJson(nullptr);
    return AnswerJson(release->version);
  }};
}

}  // namespace vb
