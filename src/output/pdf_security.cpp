/*
 * Derives the keys and the Encrypt dictionary of a password-protected PDF and encrypts its strings
 * and streams. prepare_pdf_encryption turns the passwords, the permission value and the file
 * identifier into a file key; encrypt_object_data later hashes that key with an object number to
 * get the key for one object. Both rest on md5_parts for hashing and on run_cipher for RC4 and
 * AES, whose implementations are fetched once into a static context. The identifier must be
 * settled first, because it is hashed into the file key.
 */
#include "output/pdf_security.hpp"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

#include "output/hex_text.hpp"

namespace vb {
namespace {

// The padding string of the standard (algorithm 2, step a).
constexpr std::array<std::uint8_t, 32> password_padding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The view points into the digest, so the digest must outlive it.
std::string_view bytes_of(const Md5Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

std::string_view padding_bytes() {
  return {reinterpret_cast<const char*>(password_padding.data()), password_padding.size()};
}

// The result is always 32 bytes: a longer password is cut, a shorter one is filled from the start
// of the padding. A 5-character password takes the first 27 padding bytes, an empty one all 32.
std::string padded_password(std::string_view password) {
  std::string out(password.substr(0, 32));
  out.append(padding_bytes().substr(0, 32 - out.size()));
  return out;
}

Md5Digest rehash_50_times(Md5Digest digest) {
  for (int i = 0; i < 50; ++i) digest = md5_parts({bytes_of(digest)});
  return digest;
}

// RC4 lives in OpenSSL's legacy provider; a private library context keeps it
// out of the process-wide defaults that other code relies on.
struct CipherContext {
  OSSL_LIB_CTX* library = nullptr;
  EVP_CIPHER* rc4 = nullptr;
  EVP_CIPHER* aes = nullptr;
};

const CipherContext& ciphers() {
  static const CipherContext context = [] {
    CipherContext c;
    c.library = OSSL_LIB_CTX_new();
    // Loading a provider by hand turns off the automatic loading of the default one, which
    // supplies AES, so both are named.
    if (c.library && OSSL_PROVIDER_load(c.library, "legacy") && OSSL_PROVIDER_load(c.library, "default")) {
      c.rc4 = EVP_CIPHER_fetch(c.library, "RC4", nullptr);
      c.aes = EVP_CIPHER_fetch(c.library, "AES-128-CBC", nullptr);
    }
    return c;
  }();
  return context;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Result<std::string> run_cipher(const EVP_CIPHER* cipher, const Md5Digest& key, const std::uint8_t* iv,
                               std::string_view data, std::string_view name) {
  if (!cipher) return fail(std::string(name) + " is not available from OpenSSL (legacy provider missing?)");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), cipher, key.data(), iv, nullptr) != 1)
    return fail(std::string(name) + " set-up failed");
  // The spare 16 bytes leave room for the padding block: AES turns 16 bytes into 32, while RC4
  // keeps the length. The resize below cuts off what was not filled.
  std::string out(data.size() + 16, '\0');
  int length = 0;
  int tail = 0;
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptUpdate(ctx.get(), target, &length, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), target + length, &tail) != 1)
    return fail(std::string(name) + " encryption failed");
  out.resize(static_cast<std::size_t>(length + tail));
  return out;
}

}  // namespace

// The parts are hashed as one run of bytes with nothing between them, so "ab" and "c" give the
// same digest as "abc".
Md5Digest md5_parts(std::initializer_list<std::string_view> parts) {
  Md5Digest digest{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  for (std::string_view part : parts) EVP_DigestUpdate(ctx.get(), part.data(), part.size());
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
  return digest;
}

Result<std::string> rc4_with_counter(const Md5Digest& key, std::uint8_t counter, std::string_view data) {
  Md5Digest changed = key;
  for (auto& byte : changed) byte ^= counter;
  return run_cipher(ciphers().rc4, changed, nullptr, data, "RC4");
}

Result<std::string> rc4_iterated(const Md5Digest& key, std::string_view data) {
  std::string out(data);
  for (std::uint8_t i = 0; i < 20; ++i) out = VB_TRY(rc4_with_counter(key, i, out));
  return out;
}

// An empty password passes here; prepare_pdf_encryption decides whether it is allowed.
Status check_password_chars(std::string_view password) {
  // Any byte of a character beyond ASCII is 0x80 or more, so testing bytes
  // tests characters.
  for (char c : password) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return fail("err.pdf_password_chars");
  }
  return {};
}

std::int32_t pdf_permissions(const Security& security) {
  if (security.owner_password.empty()) return -4;
  // The two bases differ by 2052 = 2048 + 4, the print bits. The sums below add bits that are
  // still clear, so addition acts as a bitwise or. Printing, copying and all changes give -1340 +
  // 16 + 1320 = -4, the same value as without an owner password.
  std::int32_t p = security.allow_print ? -1340 : -3392;
  if (security.allow_copy) p += 16;
  if (security.changes.kind() == PdfChanges::pages) p += 1024;
  if (security.changes.kind() == PdfChanges::all) p += 1320;
  return p;
}

Result<PreparedEncryption> prepare_pdf_encryption(const Security& security, const Md5Digest& file_id) {
  VB_TRY(check_password_chars(security.user_password));
  VB_TRY(check_password_chars(security.owner_password));
  if (security.user_password.empty() && security.owner_password.empty()) return fail("err.pdf_password_missing");

  const std::int32_t p = pdf_permissions(security);
  const std::string user = padded_password(security.user_password);
  const std::string owner =
      padded_password(security.owner_password.empty() ? security.user_password : security.owner_password);

  const Md5Digest owner_key = rehash_50_times(md5_parts({owner}));
  // O is the padded user password encrypted under the owner key. It must exist before the file
  // key, which hashes it.
  const std::string o = VB_TRY(rc4_iterated(owner_key, user));

  const auto p_bits = static_cast<std::uint32_t>(p);
  // Least significant byte first, whatever the byte order of the host: -4 becomes FC FF FF FF.
  const char p_bytes[4] = {static_cast<char>(p_bits & 0xFF), static_cast<char>((p_bits >> 8) & 0xFF),
                           static_cast<char>((p_bits >> 16) & 0xFF), static_cast<char>((p_bits >> 24) & 0xFF)};
  const Md5Digest file_key =
      rehash_50_times(md5_parts({user, o, std::string_view(p_bytes, 4), bytes_of(file_id)}));

  const Md5Digest user_check = md5_parts({padding_bytes(), bytes_of(file_id)});
  std::string u = VB_TRY(rc4_iterated(file_key, bytes_of(user_check)));
  // The encrypted check value is 16 bytes long; the zeros fill U up to 32.
  u.append(16, '\0');

  PreparedEncryption prepared;
  prepared.encryption.cipher = security.cipher.kind() == PdfCipherChoice::rc4 ? PdfCipher::Rc4 : PdfCipher::Aes;
  prepared.encryption.file_key = file_key;
  std::string& dict = prepared.dictionary;
  dict = "/Filter /Standard ";
  dict += prepared.encryption.cipher == PdfCipher::Rc4
              ? "/V 2 /R 3 /Length 128"
              : "/V 4 /R 4 /Length 128 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> "
                "/StmF /StdCF /StrF /StdCF";
  dict += " /O <";
  append_hex_upper(dict, o);
  dict += "> /U <";
  append_hex_upper(dict, u);
  dict += "> /P " + std::to_string(p);
  return prepared;
}

Result<std::string> encrypt_object_data(const PdfEncryption& encryption, std::uint32_t object, std::string_view data) {
  // The three low bytes of the object number, lowest first, then two for generation 0: object 300
  // gives 2C 01 00 00 00.
  const char number[5] = {static_cast<char>(object & 0xFF), static_cast<char>((object >> 8) & 0xFF),
                          static_cast<char>((object >> 16) & 0xFF), 0, 0};
  const bool aes = encryption.cipher == PdfCipher::Aes;
  const Md5Digest key =
      md5_parts({bytes_of(encryption.file_key), std::string_view(number, 5), aes ? "sAlT" : ""});
  if (!aes) return run_cipher(ciphers().rc4, key, nullptr, data, "RC4");
  // The vector depends only on key and data, so equal strings of one object
  // encrypt alike; OpenSSL's padding is the PKCS#7 form the format asks for.
  const Md5Digest iv = md5_parts({bytes_of(key), data});
  // The vector goes in front of the ciphertext, where a reader needs it to decrypt, so 20 bytes of
  // data become 16 + 32 = 48.
  std::string out(bytes_of(iv));
  out += VB_TRY(run_cipher(ciphers().aes, key, iv.data(), data, "AES-128-CBC"));
  return out;
}

}  // namespace vb
