#pragma once
// The standard security handler of PDF: revision 3 (RC4, 128-bit key) and
// revision 4 with the AESV2 crypt filter (AES-128-CBC). MD5, RC4, AES and the
// cipher primitives come from OpenSSL; only the key schedule of the format is
// ours.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "settings/pdf_security.hpp"

namespace vb {

using Md5Digest = std::array<std::uint8_t, 16>;

enum class PdfCipher : std::uint8_t { Rc4, Aes };

// The state of one protected file, read for every string and stream.
struct PdfEncryption {
  PdfCipher cipher = PdfCipher::Aes;
  Md5Digest file_key{};
};

struct PreparedEncryption {
  PdfEncryption encryption;
  std::string dictionary;  // the Encrypt dictionary's text, without << >>
};

// Checks the passwords (user first, then owner: printable ASCII only, not both
// empty) and derives O, U, P and the file key for the file identifier.
Result<PreparedEncryption> prepare_pdf_encryption(const Security& security, const Md5Digest& file_id);

// The bytes of a string or stream of object `object` (generation 0) encrypted.
Result<std::string> encrypt_object_data(const PdfEncryption& encryption, std::uint32_t object, std::string_view data);

// The permission value P of the Encrypt dictionary.
std::int32_t pdf_permissions(const Security& security);

// Each character must lie in U+0020..U+007E, else "err.pdf_password_chars".
Status check_password_chars(std::string_view password);

Md5Digest md5_parts(std::initializer_list<std::string_view> parts);
// One RC4 pass with every key byte XORed with `counter`.
Result<std::string> rc4_with_counter(const Md5Digest& key, std::uint8_t counter, std::string_view data);
// Twenty passes: the key as it is, then XORed with 1 to 19.
Result<std::string> rc4_iterated(const Md5Digest& key, std::string_view data);

}  // namespace vb
