#pragma once
// Private keys for SSH logins: the OpenSSH and PEM forms through libssh, and
// PuTTY's own form (which libssh cannot read) through our reader.
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

struct ssh_key_struct;

namespace vb {

struct KeyDeleter {
  void operator()(ssh_key_struct* key) const;
};
using PrivateKey = std::unique_ptr<ssh_key_struct, KeyDeleter>;

// The key of the file, decrypted with the passphrase when there is one;
// "err.dest_key:" followed by what went wrong (never the passphrase).
Result<PrivateKey> load_private_key(const std::filesystem::path& path, const std::optional<std::string>& passphrase);

}  // namespace vb
