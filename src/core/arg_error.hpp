#pragma once
// Texts with which a command rejects an argument it cannot decode. They carry
// no "err." key: the front end shows them to the user as they are.
#include <string>
#include <string_view>

namespace vb {

// "invalid args `KEY` for command `COMMAND`: " followed by the reader's message.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message);

// The reader's message for a required argument that is absent:
// "command COMMAND missing required key KEY".
std::string missing_key_text(std::string_view command, std::string_view key);

}  // namespace vb
