/*
 * Answers a file's text as JSON; a bad path argument or failed read is returned as the error.
 */
#include "core/read_text_file.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Answer read_text_command(CommandCall& call) {
  const std::string path = VB_TRY(decode_path_arg<std::string>(call.args, call.name, "path"));
  return Json(VB_TRY(read_text_file(path)));
}

}  // namespace vb
