#include <sys/stat.h>

#include <array>
#include <string>

#include "core/atomic_file.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Result<std::filesystem::path> ocr_language_folder(const AppHandle& app) {
  return VB_TRY(app.app_local_data_dir()) / "tessdata";
}

Status install_builtin_models(const std::filesystem::path& folder, const AppHandle& app) {
  // The OCR engine loads every model of one run from one folder, so a folder
  // with a downloaded language must hold German and English too.
  static constexpr std::array codes{"deu", "eng"};
  for (const std::string code : codes) {
    const std::string name = code + ".traineddata.gz";
    const std::filesystem::path target = folder / name;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) continue;
    const std::optional<std::string> model = app.asset("vendor/tessdata/" + name);
    if (!model) continue;
    if (auto stored = store_atomically(target, *model); !stored) return fail("err.dest_file:" + stored.error());
  }
  return {};
}

Result<SlowJob> ocr_lang_install_command(CommandCall& call) {
  std::string lang = VB_TRY(decode_arg<std::string>(call.args, call.name, "lang"));
  std::filesystem::path folder = VB_TRY(ocr_language_folder(call.app));
  (void)lang;
  SlowJob job = not_available_job(call.name);
  // The app outlives every job: jobs still running at shut-down end with the
  // process, never after the handle is gone.
  job.after = [folder, &app = call.app](Json path) -> Answer {
    VB_TRY(install_builtin_models(folder, app));
    return path;
  };
  return job;
}

}  // namespace vb
