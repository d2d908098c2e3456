#include "send/private_key.hpp"

#include <libssh/libssh.h>

#include "core/read_file.hpp"
#include "send/putty_key.hpp"

namespace vb {

void KeyDeleter::operator()(ssh_key_struct* key) const { ssh_key_free(key); }

Result<PrivateKey> load_private_key(const std::filesystem::path& path, const std::optional<std::string>& passphrase) {
  auto text = read_file(path);
  if (!text) return fail("err.dest_key:" + text.error());
  if (text->starts_with(putty_key_signature)) {
    // PuTTY's form becomes an unencrypted OpenSSH key in memory only.
    *text = VB_TRY(putty_key_to_openssh(*text, passphrase));
  }
  ssh_key key = nullptr;
  // No callback: an encrypted key without a passphrase fails instead of
  // prompting on a terminal.
  const int rc = ssh_pki_import_privkey_base64(text->c_str(), passphrase ? passphrase->c_str() : nullptr, nullptr,
                                               nullptr, &key);
  if (rc != SSH_OK) {
    return fail(passphrase ? "err.dest_key:the key cannot be decoded, or the passphrase is wrong"
                           : "err.dest_key:the key cannot be decoded, or it needs a passphrase");
  }
  return PrivateKey(key);
}

}  // namespace vb
