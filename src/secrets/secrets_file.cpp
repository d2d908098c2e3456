#include "secrets/secrets_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "core/atomic_file.hpp"
#include "core/json.hpp"
#include "core/read_text_file.hpp"
#include "secrets/private_folder.hpp"
#include "secrets/value_protection.hpp"

namespace vb {
namespace {

std::string file_error(const std::string& text) { return "err.dest_file:" + text; }

// The stored object of texts; none when the file is missing or unusable.
std::optional<Json> stored_document(const std::filesystem::path& path) {
  const auto text = read_text_file(path.string());
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  for (const auto& [name, value] : parsed->items()) {
    if (!value.is_string()) return std::nullopt;
  }
  return std::move(*parsed);
}

// A regular file that does not read as the document still holds the user's
// secrets in a form a person may repair; a rewrite must not destroy it.
bool is_damaged(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !stored_document(path);
}

}  // namespace

SecretsMap read_secrets_file(const SecretPlaces& places) {
  const auto parsed = stored_document(places.secrets_folder / secrets_file_name);
  if (!parsed) return {};
  // The key is read only when a protected value needs it; a missing or
  // unreadable key leaves those values unopened.
  std::optional<std::optional<ProtectionKey>> key;
  SecretsMap secrets;
  for (const auto& [name, value] : parsed->items()) {
    const std::string& stored = value.get_ref<const std::string&>();
    if (!is_protected_value(stored)) {
      secrets.emplace(name, StoredSecret{stored, true});
      continue;
    }
    if (!key) key = load_protection_key(places.key_folder).value_or(std::nullopt);
    std::optional<std::string> secret = *key ? unprotect_value(**key, stored) : std::nullopt;
    if (secret) {
      secrets.emplace(name, StoredSecret{std::move(*secret), true});
    } else {
      secrets.emplace(name, StoredSecret{stored, false});
    }
  }
  return secrets;
}

Status write_secrets_file(const SecretPlaces& places, const SecretsMap& secrets) {
  std::optional<ProtectionKey> key;
  Json document = Json::object();
  for (const auto& [name, entry] : secrets) {
    if (!entry.readable) {
      document[name] = entry.text;
      continue;
    }
    if (!key) {
      auto obtained = obtain_protection_key(places.key_folder);
      if (!obtained) return fail(file_error(obtained.error()));
      key = *obtained;
    }
    auto protected_value = protect_value(*key, entry.text);
    if (!protected_value) return fail(file_error(protected_value.error()));
    document[name] = std::move(*protected_value);
  }
  if (auto made = make_private_folders(places.secrets_folder); !made) return fail(file_error(made.error()));
  // A temporary left by an interrupted run would otherwise block this one.
  ::unlink((places.secrets_folder / secrets_temporary_name).c_str());
  const std::filesystem::path path = places.secrets_folder / secrets_file_name;
  if (is_damaged(path)) move_aside(path);
  const auto stored = store_atomically(path, document.dump(2), 0600);
  if (!stored) return fail(file_error(stored.error()));
  return {};
}

}  // namespace vb
