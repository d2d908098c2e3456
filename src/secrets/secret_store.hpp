#pragma once
// Secrets (passwords, tokens, key passphrases) by name: kept in the system's
// credential store, or in the protected fallback file "secrets.json" when the
// store is unavailable or refuses a value. A name is never in both places
// after a successful secret_put.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/secret_lookup.hpp"

namespace vb {

class CredentialStore;

// Where the fallback lives: "secrets.json" in the configuration folder (the
// one holding config.json), its key in the local application-data folder, so
// a copied or synchronised configuration folder carries no usable secrets.
struct SecretPlaces {
  std::filesystem::path secrets_folder;
  std::filesystem::path key_folder;
};

// 1 to 64 bytes, each an ASCII letter or digit, "-", "." or "_".
bool is_valid_secret_name(std::string_view name);

// Each answers "err.dest_secret:" followed by the name for an invalid name and
// touches nothing. The forms without a store use session_credential_store();
// a null store means the credential store is unavailable.
Result<std::string> secret_get(const SecretPlaces& places, std::string_view name);
Result<std::string> secret_get(const SecretPlaces& places, std::string_view name, CredentialStore* store);
// Failures of the file: "err.dest_file:" followed by the system's text.
Status secret_put(const SecretPlaces& places, std::string_view name, std::string_view value);
Status secret_put(const SecretPlaces& places, std::string_view name, std::string_view value, CredentialStore* store);
Status secret_remove(const SecretPlaces& places, std::string_view name);
Status secret_remove(const SecretPlaces& places, std::string_view name, CredentialStore* store);

// The job bodies of the commands secret_set ("id", "value") and
// secret_delete ("id"); they own their arguments so a job can outlive the
// command's argument object.
Status secret_set_task(SecretPlaces places, std::string name, std::string value);
Status secret_delete_task(SecretPlaces places, std::string name);

// How save and delivery code reach secrets at the moment of use.
SecretLookup secret_lookup(SecretPlaces places);
SecretLookup secret_lookup(SecretPlaces places, CredentialStore* store);

}  // namespace vb
