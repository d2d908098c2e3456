#pragma once
// The fallback file "secrets.json": one JSON object from secret name to the
// protected value, keys sorted, two-space indentation.
#include <filesystem>
#include <map>
#include <string>

#include "core/result.hpp"
#include "secrets/secret_store.hpp"

namespace vb {

// One entry as read. A value protected under a key this user no longer has
// cannot be opened; it is never answered as a secret, but its stored text is
// written back unchanged, so restoring the key later still recovers it.
struct StoredSecret {
  std::string text;
  bool readable = true;  // false: `text` is the stored, unopened form
  bool operator==(const StoredSecret&) const = default;
};

using SecretsMap = std::map<std::string, StoredSecret, std::less<>>;

inline constexpr std::string_view secrets_file_name = "secrets.json";
inline constexpr std::string_view secrets_temporary_name = "secrets.tmp";

// Empty when the file is missing, unreadable or not an object of texts.
SecretsMap read_secrets_file(const SecretPlaces& places);
// Replaces the file whole (0600); "err.dest_file:" and the system's text. A
// damaged file in its place is first moved aside as "secrets.json.bad".
Status write_secrets_file(const SecretPlaces& places, const SecretsMap& secrets);

}  // namespace vb
