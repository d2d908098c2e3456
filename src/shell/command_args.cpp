#include "shell/command_args.hpp"

namespace vb {

std::string decoding_failure_text(std::string_view command, std::string_view key, std::string_view message) {
  return invalid_args_text(key, command, message);
}

Result<Json> decode_any(const Json& args, std::string_view command, std::string_view key) {
  if (args.is_object()) {
    if (const auto it = args.find(key); it != args.end()) return *it;
  }
  return fail(decoding_failure_text(command, key, missing_key_text(command, key)));
}

}  // namespace vb
