// The OCR language folder: listing it and installing one more language.
#include <string>

#include "output/ocr_languages.hpp"
#include "platform/known_folders.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Result<std::filesystem::path> ocr_language_folder(const AppHandle& app) {
  return VB_TRY(app.app_local_data_dir()) / "tessdata";
}

Status install_builtin_models(const std::filesystem::path& folder, const AppHandle& app) {
  // The OCR engine loads every model of one run from one folder, so a folder
  // with a downloaded language must hold German and English too.
  return complete_builtin_models(folder, [&app](std::string_view path) { return app.asset(path); });
}

Answer ocr_langs_command(CommandCall& call) {
  const std::filesystem::path folder = VB_TRY(ocr_language_folder(call.app));
  return AnswerJson(to_json(list_ocr_languages(folder)));
}

Result<SlowJob> ocr_lang_install_command(CommandCall& call) {
  std::string lang = VB_TRY(decode_arg<std::string>(call.args, call.name, "lang"));
  std::filesystem::path folder = VB_TRY(ocr_language_folder(call.app));
  SlowJob job{[lang = std::move(lang), folder]() -> Answer {
    return AnswerJson(path_text(VB_TRY(install_ocr_language(lang, folder))));
  }};
  // The app outlives every job: jobs still running at shut-down end with the
  // process, never after the handle is gone.
  job.after = [folder, &app = call.app](AnswerJson path) -> Answer {
    VB_TRY(install_builtin_models(folder, app));
    return path;
  };
  return job;
}

}  // namespace vb
