#pragma once
// Protection of the fallback file's values for the current user: AES-256-GCM
// under a random per-user key file, stored as Base64 of magic, nonce,
// ciphertext and tag.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// The key wipes itself when it goes out of scope.
class ProtectionKey {
 public:
  static constexpr std::size_t size = 32;
  explicit ProtectionKey(const std::array<unsigned char, size>& bytes) : bytes_(bytes) {}
  ProtectionKey(const ProtectionKey&) = default;
  ProtectionKey& operator=(const ProtectionKey&) = default;
  ~ProtectionKey();
  const unsigned char* data() const { return bytes_.data(); }

 private:
  std::array<unsigned char, size> bytes_;
};

inline constexpr std::string_view protection_key_file_name = "secrets.key";

// The key in the folder; nothing when there is none yet, an error text when
// it exists but cannot be read or is damaged.
Result<std::optional<ProtectionKey>> load_protection_key(const std::filesystem::path& key_folder);
// The key in the folder, made (0600, in a 0700 folder made if absent) when
// there is none. Never replaces an existing key.
Result<ProtectionKey> obtain_protection_key(const std::filesystem::path& key_folder);

// Whether a stored value carries our protection at all. A value without it
// is a secret written by hand, read as it stands.
bool is_protected_value(std::string_view stored);
Result<std::string> protect_value(const ProtectionKey& key, std::string_view secret);
// Nothing when the value does not open under the key (another key, damage).
std::optional<std::string> unprotect_value(const ProtectionKey& key, std::string_view stored);

}  // namespace vb
