// Installs the newer release and ends the program so the installer can
// replace it.
#include "shell/commands.hpp"
#include "updater/update_install_task.hpp"

namespace vb {

Result<SlowJob> update_install_command(CommandCall& call) {
  const InstallKind kind = detect_install_kind();
  if (kind == InstallKind::none) return fail("err.update_install:keine Installation");
  const std::filesystem::path folder = update_download_folder(VB_TRY(call.app.app_local_data_dir()));
  // The app outlives every job (jobs still running at shut-down end with the
  // process).
  return SlowJob{[kind, folder, &app = call.app]() -> Answer {
    VB_TRY(update_install_task(folder, built_in_update_config(), kind));
    // The installer runs; the host ends the program through its quit path,
    // which removes the page folder. The runner ends right here.
    VB_TRY(app.request_exit(0));
    return AnswerJson(nullptr);
  }};
}

}  // namespace vb
