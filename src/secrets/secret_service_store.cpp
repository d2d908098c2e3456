// The credential store on Linux: the freedesktop Secret Service (GNOME
// keyring, KWallet and others) through libsecret. Entries carry the
// attributes service and account, so other tools find them by the same pair.
#include <libsecret/secret.h>

#include <memory>

#include "core/text.hpp"
#include "secrets/credential_store.hpp"

namespace vb {
namespace {

constexpr const char* service_name = "de.nordquillant.vellobar";
// The limit of the Windows credential blob, kept so a value lands in the same
// place on every platform.
constexpr std::size_t max_value_utf16_units = 1280;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Failures are answers, not errors, and their texts are not shown anywhere.
void drop(GError* error) {
  if (error != nullptr) g_error_free(error);
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(SecretService* service) : service_(service) {}
  ~SecretServiceStore() override { g_object_unref(service_); }

  std::optional<std::string> read(std::string_view name) override {
    const std::string account(name);
    const auto attributes = attributes_for(account);
    GError* error = nullptr;
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_service_lookup_sync(service_, nullptr, attributes.get(), nullptr, &error));
    drop(error);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (bytes == nullptr) return std::nullopt;
    std::string text(bytes, length);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
  }

  bool write(std::string_view name, std::string_view value) override {
    if (!is_valid_utf8(value) || utf16_length(value) > max_value_utf16_units) return false;
    const std::string account(name);
    const std::string label = account + "." + service_name;
    const auto attributes = attributes_for(account);
    // An explicit length, so a value with a NUL inside survives whole.
    std::unique_ptr<SecretValue, ValueUnref> secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    GError* error = nullptr;
    const gboolean stored = secret_service_store_sync(service_, nullptr, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), secret.get(), nullptr, &error);
    drop(error);
    return stored != FALSE;
  }

  void erase(std::string_view name) override {
    const std::string account(name);
    const auto attributes = attributes_for(account);
    GError* error = nullptr;
    secret_service_clear_sync(service_, nullptr, attributes.get(), nullptr, &error);
    drop(error);
  }

 private:
  // No schema: a schema would add an "xdg:schema" attribute, and entries that
  // other tools wrote with the same service and account would not match.
  static std::unique_ptr<GHashTable, HashTableUnref> attributes_for(const std::string& account) {
    std::unique_ptr<GHashTable, HashTableUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service_name));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return attributes;
  }

  SecretService* service_;
};

SecretServiceStore* connect_session_store() {
  GError* error = nullptr;
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  drop(error);
  if (service == nullptr) return nullptr;
  return new SecretServiceStore(service);
}

}  // namespace

CredentialStore* session_credential_store() {
  // Made once, at the first use, and kept for the life of the process.
  static SecretServiceStore* const store = connect_session_store();
  return store;
}

}  // namespace vb
