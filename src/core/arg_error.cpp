/*
 * Appends each view in turn to a fixed opening, so keys, command names and messages go in
 * verbatim, without escaping, even when empty.
 */
#include "core/arg_error.hpp"

namespace vb {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(message);
  return text;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

}  // namespace vb
