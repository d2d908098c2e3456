/*
 * Hands a NUL-free path to the platform's opener; either step's failure is the answer, success
 * gives null.
 */
#include "platform/open_path.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"

namespace vb {

Answer open_path_command(CommandCall& call) {
  const std::string path = VB_TRY(decode_path_arg<std::string>(call.args, call.name, "path"));
  VB_TRY(open_in_explorer(path));
  return Json(nullptr);
}

}  // namespace vb
