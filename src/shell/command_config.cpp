// The quick commands around the front end's configuration document.
#include "settings/config_document.hpp"
#include "settings/default_folder.hpp"
#include "settings/profile_export.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Answer default_folder_command(CommandCall& call) { return AnswerJson(default_folder(call.app.known_folders())); }

Answer load_config_command(CommandCall& call) { return AnswerJson(load_config(call.app.known_folders())); }

// Any JSON value passes the decoding here, null included; judging the document is left to
// save_config, whose failure becomes the answer.
Answer save_config_command(CommandCall& call) {
  const Json config = VB_TRY(decode_any(call.args, call.name, "config"));
  VB_TRY(save_config(call.app.known_folders(), config));
  return AnswerJson();
}

// The path is decoded first, so when both arguments are bad the front end sees the text about the
// path. Nothing is exported until both have been read.
Answer export_profiles_command(CommandCall& call) {
  const std::string path = VB_TRY(decode_path_arg<std::string>(call.args, call.name, "path"));
  Json profiles = VB_TRY(decode_any(call.args, call.name, "profiles"));
  VB_TRY(export_profiles(path, std::move(profiles)));
  return AnswerJson();
}

}  // namespace vb
