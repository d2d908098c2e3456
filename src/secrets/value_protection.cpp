#include "secrets/value_protection.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/atomic_file.hpp"
#include "core/base64.hpp"
#include "core/io_error.hpp"
#include "secrets/private_folder.hpp"

namespace vb {
namespace {

// Marks a value as ours; a hand-written value never starts with these bytes
// once decoded, because it is either not Base64 or not binary.
constexpr std::string_view magic = "VBS\x01";
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;
constexpr std::size_t max_protected_size = std::size_t{1} << 30;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-GCM for one value, encrypting (1) or decrypting (0); null on failure.
CipherContext start_cipher(const ProtectionKey& key, const unsigned char* nonce, int encrypt) {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const bool ready =
      context && EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) == 1 &&
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce, encrypt) == 1;
  if (!ready) context.reset();
  return context;
}

// The whole input in one pass; for GCM the output has the input's length.
bool run_cipher(EVP_CIPHER_CTX* context, const unsigned char* input, std::size_t size, unsigned char* output) {
  int length = 0;
  return (size == 0 || EVP_CipherUpdate(context, output, &length, input, static_cast<int>(size)) == 1) &&
         EVP_CipherFinal_ex(context, output + size, &length) == 1;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

std::filesystem::path key_path(const std::filesystem::path& key_folder) {
  return key_folder / protection_key_file_name;
}

// Reads exactly the key's size; a longer or shorter file is damaged.
Result<std::optional<ProtectionKey>> read_key_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<ProtectionKey>{};
    return fail(io_error_text(errno));
  }
  std::array<unsigned char, ProtectionKey::size + 1> buffer{};
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      OPENSSL_cleanse(buffer.data(), buffer.size());
      return fail(io_error_text(error));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (filled != ProtectionKey::size) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return fail("the key file " + path.string() + " is damaged");
  }
  std::array<unsigned char, ProtectionKey::size> key_bytes{};
  std::memcpy(key_bytes.data(), buffer.data(), key_bytes.size());
  ProtectionKey key(key_bytes);
  OPENSSL_cleanse(buffer.data(), buffer.size());
  OPENSSL_cleanse(key_bytes.data(), key_bytes.size());
  return std::optional<ProtectionKey>(key);
}

// Writes a fresh key under a private name and links it into place, which
// fails rather than replaces when another process made a key first: a key,
// once used, must never change under the values it protects.
Status create_key_file(const std::filesystem::path& key_folder) {
  std::array<unsigned char, ProtectionKey::size> key_bytes{};
  if (RAND_bytes(key_bytes.data(), static_cast<int>(key_bytes.size())) != 1) return fail("no random numbers for a new key");
  const std::filesystem::path temporary =
      key_folder / (std::string(protection_key_file_name) + "." + std::to_string(::getpid()) + ".tmp");
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    OPENSSL_cleanse(key_bytes.data(), key_bytes.size());
    return fail(io_error_text(errno));
  }
  // A short write of 32 bytes to a fresh file only happens when the disk is full.
  errno = 0;
  const bool written = ::write(fd, key_bytes.data(), key_bytes.size()) == static_cast<ssize_t>(key_bytes.size());
  const int write_error = written ? 0 : (errno != 0 ? errno : ENOSPC);
  OPENSSL_cleanse(key_bytes.data(), key_bytes.size());
  const int sync_error = written && ::fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  if (write_error != 0 || sync_error != 0) {
    ::unlink(temporary.c_str());
    return fail(io_error_text(write_error != 0 ? write_error : sync_error));
  }
  const bool linked = ::link(temporary.c_str(), key_path(key_folder).c_str()) == 0;
  const int link_error = errno;
  ::unlink(temporary.c_str());
  if (!linked && link_error != EEXIST) return fail(io_error_text(link_error));
  return sync_folder(key_folder);
}

}  // namespace

ProtectionKey::~ProtectionKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

Result<std::optional<ProtectionKey>> load_protection_key(const std::filesystem::path& key_folder) {
  return read_key_file(key_path(key_folder));
}

Result<ProtectionKey> obtain_protection_key(const std::filesystem::path& key_folder) {
  auto existing = VB_TRY(read_key_file(key_path(key_folder)));
  if (existing) return *existing;
  VB_TRY(make_private_folders(key_folder));
  VB_TRY(create_key_file(key_folder));
  auto made = VB_TRY(read_key_file(key_path(key_folder)));
  if (!made) return fail(io_error_text(ENOENT));
  return *made;
}

bool is_protected_value(std::string_view stored) {
  // Cheap test first: the Base64 of the magic has a fixed start.
  static const std::string encoded_magic_start = base64_encode(magic).substr(0, 4);
  if (!stored.starts_with(encoded_magic_start)) return false;
  const auto decoded = base64_decode(stored);
  return decoded && decoded->starts_with(magic);
}

Result<std::string> protect_value(const ProtectionKey& key, std::string_view secret) {
  // The cipher interface counts in int; secrets are passwords, not files.
  if (secret.size() > max_protected_size) return fail("the value is too long to protect");
  std::string sealed(magic.size() + nonce_size + secret.size() + tag_size, '\0');
  std::memcpy(sealed.data(), magic.data(), magic.size());
  unsigned char* nonce = bytes_of(sealed) + magic.size();
  unsigned char* body = nonce + nonce_size;
  if (RAND_bytes(nonce, static_cast<int>(nonce_size)) != 1) return fail("no random numbers for a nonce");
  const auto context = start_cipher(key, nonce, 1);
  const bool sealed_ok =
      context && run_cipher(context.get(), bytes_of(secret), secret.size(), body) &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size), body + secret.size()) == 1;
  if (!sealed_ok) return fail("the value could not be protected");
  return base64_encode(sealed);
}

std::optional<std::string> unprotect_value(const ProtectionKey& key, std::string_view stored) {
  auto decoded = base64_decode(stored);
  if (!decoded || !decoded->starts_with(magic) || decoded->size() < magic.size() + nonce_size + tag_size ||
      decoded->size() > max_protected_size) {
    return std::nullopt;
  }
  const std::string_view sealed = *decoded;
  const auto* nonce = bytes_of(sealed) + magic.size();
  const auto* body = nonce + nonce_size;
  const std::size_t body_size = sealed.size() - magic.size() - nonce_size - tag_size;
  std::string tag(sealed.substr(sealed.size() - tag_size));
  std::string secret(body_size, '\0');
  const auto context = start_cipher(key, nonce, 0);
  // The tag goes in before the last step, which then checks it.
  const bool opened =
      context && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag.data()) == 1 &&
      run_cipher(context.get(), body, body_size, bytes_of(secret));
  OPENSSL_cleanse(decoded->data(), decoded->size());
  if (!opened) {
    OPENSSL_cleanse(secret.data(), secret.size());
    return std::nullopt;
  }
  return secret;
}

}  // namespace vb
