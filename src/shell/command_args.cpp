/*
 * Copies one argument out whole; a null value counts as present, arguments that are no object as
 * lacking it.
 */
#include "shell/command_args.hpp"

namespace vb {

Result<Json> decode_any(const Json& args, std::string_view command, std::string_view key) {
  if (args.is_object()) {
    if (const auto it = args.find(key); it != args.end()) return *it;
  }
  return fail(invalid_args_text(key, command, missing_key_text(command, key)));
}

}  // namespace vb
