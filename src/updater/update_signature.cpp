#include "updater/update_signature.hpp"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base64.hpp"
#include "core/code_points.hpp"
#include "core/text.hpp"

namespace vb {
namespace {

constexpr std::string_view signature_error = "err.update_sig";
constexpr std::size_t key_bytes = 32;
constexpr std::size_t signature_bytes = 64;

// Ed25519 as RFC 8032 defines it: the message itself is signed, no digest of
// it (what "openssl pkeyutl -sign -rawin" makes).
bool ed25519_verifies(std::string_view message, std::string_view signature, std::string_view public_key) {
  if (signature.size() != signature_bytes || public_key.size() != key_bytes) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()),
                                  public_key.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// The length in bytes of the UTF-8 sequence that starts with `lead` (the
// text is known to be valid).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The words of a line of valid UTF-8, split at Unicode white space.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(line[at]));
    const std::u32string point = code_points(line.substr(at, length));
    const bool space = !point.empty() && is_unicode_space(point.front());
    if (space && word_start != std::string_view::npos) {
      words.push_back(line.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = at;
    }
    at += length;
  }
  if (word_start != std::string_view::npos) words.push_back(line.substr(word_start));
  return words;
}

std::optional<std::string> listed_digest(std::string_view list, std::string_view file_name) {
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::vector<std::string_view> words = words_of(line);
    if (words.size() >= 2 && words[1] == file_name) return ascii_lower(words[0]);
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> decode_update_key(std::string_view base64_text) {
  // Our own strict decoder: OpenSSL's block decoder answers 33 bytes for the
  // 44 characters of a 32-byte key and accepts non-canonical text.
  const std::optional<std::string> key = base64_decode(base64_text);
  if (!key) return fail("invalid update key: not canonical Base64");
  if (key->size() != key_bytes) return fail("invalid update key: " + std::to_string(key->size()) + " bytes, not 32");
  return *key;
}

Result<std::string> verify_update_signature(std::string_view list, std::string_view signature,
                                            std::string_view public_key, std::string_view file_name) {
  if (!ed25519_verifies(list, signature, public_key)) return fail(std::string(signature_error));
  if (!is_valid_utf8(list)) return fail(std::string(signature_error));
  // A "*" (binary mode) before the name makes a different name: the list is
  // written for exact names.
  auto digest = listed_digest(list, file_name);
  if (!digest) return fail(std::string(signature_error));
  return std::move(*digest);
}

}  // namespace vb
