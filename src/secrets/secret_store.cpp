#include "secrets/secret_store.hpp"

#include <mutex>

#include "secrets/credential_store.hpp"
#include "secrets/secrets_file.hpp"

namespace vb {
namespace {

// One lock for the whole process over every read-change-write of the
// fallback file, the credential store call between them included: the front
// end deletes several secrets at once, and two overlapping rewrites would
// otherwise undo each other or remove each other's temporary file.
std::mutex& store_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string secret_error(std::string_view name) { return "err.dest_secret:" + std::string(name); }

}  // namespace

Result<std::string> secret_get(const SecretPlaces& places, std::string_view name) {
  if (!is_valid_secret_name(name)) return fail(secret_error(name));
  return secret_get(places, name, session_credential_store());
}

Result<std::string> secret_get(const SecretPlaces& places, std::string_view name, CredentialStore* store) {
  if (!is_valid_secret_name(name)) return fail(secret_error(name));
  const std::lock_guard lock(store_mutex());
  if (store != nullptr) {
    if (auto value = store->read(name)) return std::move(*value);
  }
  auto secrets = read_secrets_file(places);
  const auto found = secrets.find(name);
  // A value that does not open is no secret: sending it as a password would
  // only lock the user out of the server.
  if (found == secrets.end() || !found->second.readable) return fail(secret_error(name));
  return std::move(found->second.text);
}

Status secret_put(const SecretPlaces& places, std::string_view name, std::string_view value) {
  if (!is_valid_secret_name(name)) return fail(secret_error(name));
  return secret_put(places, name, value, session_credential_store());
}

Status secret_put(const SecretPlaces& places, std::string_view name, std::string_view value, CredentialStore* store) {
  if (!is_valid_secret_name(name)) return fail(secret_error(name));
  const std::lock_guard lock(store_mutex());
  auto secrets = read_secrets_file(places);
  if (store != nullptr && store->write(name, value)) {
    const auto found = secrets.find(name);
    if (found == secrets.end()) return {};
    secrets.erase(found);
    return write_secrets_file(places, secrets);
  }
  secrets.insert_or_assign(std::string(name), StoredSecret{std::string(value), true});
  VB_TRY(write_secrets_file(places, secrets));
  // The store is read first, so an older value left there would hide the new
  // one. It goes only once the new value is safely in the file.
  if (store != nullptr) store->erase(name);
  return {};
}

Status secret_remove(const SecretPlaces& places, std::string_view name) {
  if (!is_valid_secret_name(name)) return fail(secret_error(name));
  return secret_remove(places, name, session_credential_store());
}

Status secret_remove(const SecretPlaces& places, std::string_view name, CredentialStore* store) {
  if (!is_valid_secret_name(name)) return fail(secret_error(name));
  const std::lock_guard lock(store_mutex());
  if (store != nullptr) store->erase(name);
  auto secrets = read_secrets_file(places);
  const auto found = secrets.find(name);
  if (found == secrets.end()) return {};
  secrets.erase(found);
  return write_secrets_file(places, secrets);
}

Status secret_set_task(SecretPlaces places, std::string name, std::string value) {
  return secret_put(places, name, value);
}

Status secret_delete_task(SecretPlaces places, std::string name) { return secret_remove(places, name); }

SecretLookup secret_lookup(SecretPlaces places) {
  return [places = std::move(places)](std::string_view name) { return secret_get(places, name); };
}

SecretLookup secret_lookup(SecretPlaces places, CredentialStore* store) {
  return [places = std::move(places), store](std::string_view name) { return secret_get(places, name, store); };
}

}  // namespace vb
