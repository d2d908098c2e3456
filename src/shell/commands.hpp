#pragma once
// The bodies of the commands, one function each. A quick body answers at once;
// a slow one decodes its arguments, does its short preparatory steps and hands
// back the job that the dispatcher runs on the blocking pool.
#include <filesystem>

#include "shell/dispatcher.hpp"

namespace vb {

// Quick commands.
Answer cancel_scan_command(CommandCall& call);
Answer discard_command(CommandCall& call);
Answer open_path_command(CommandCall& call);
Answer default_folder_command(CommandCall& call);
Answer load_config_command(CommandCall& call);
Answer save_config_command(CommandCall& call);
Answer export_profiles_command(CommandCall& call);
Answer read_text_command(CommandCall& call);
Answer ocr_langs_command(CommandCall& call);

// Slow commands.
Result<SlowJob> discover_command(CommandCall& call);
Result<SlowJob> capabilities_command(CommandCall& call);
Result<SlowJob> scan_command(CommandCall& call);
Result<SlowJob> render_command(CommandCall& call);
Result<SlowJob> ocr_source_command(CommandCall& call);
Result<SlowJob> save_command(CommandCall& call);
Result<SlowJob> secret_set_command(CommandCall& call);
Result<SlowJob> secret_delete_command(CommandCall& call);
Result<SlowJob> dest_test_command(CommandCall& call);
Result<SlowJob> paperless_list_command(CommandCall& call);
Result<SlowJob> printer_list_command(CommandCall& call);
Result<SlowJob> ocr_lang_install_command(CommandCall& call);
Result<SlowJob> update_check_command(CommandCall& call);
Result<SlowJob> update_install_command(CommandCall& call);

// A job that answers not_available_text(name): the command's arguments are
// read as they will be, but its subsystem is not part of this build.
SlowJob not_available_job(std::string_view name);

// The OCR language folder: the local data folder joined with "tessdata". The
// asset protocol serves only files inside it.
Result<std::filesystem::path> ocr_language_folder(const AppHandle& app);

// After a language was installed: writes the built-in German and English
// models that `folder` lacks from the embedded assets, each replaced whole
// (never a torn file under the final name). "err.dest_file:" and the system's
// text when a write fails.
Status install_builtin_models(const std::filesystem::path& folder, const AppHandle& app);

}  // namespace vb
