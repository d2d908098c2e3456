#pragma once
// PuTTY's private-key files (formats 2 and 3), which libssh cannot read,
// turned into the OpenSSH form it can.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

inline constexpr std::string_view putty_key_signature = "PuTTY-User-Key-File-";

// The key as an unencrypted OpenSSH private-key text; "err.dest_key:..."
// when the file is damaged, of an unknown kind, or the passphrase is wrong
// or missing. The MAC is checked, so a wrong passphrase never yields a key.
Result<std::string> putty_key_to_openssh(std::string_view file, const std::optional<std::string>& passphrase);

}  // namespace vb
