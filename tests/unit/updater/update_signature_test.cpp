/*
 * Tests the check of a signed checksum list. The signature must fit the exact bytes of the list
 * and the public key, and only then does the line for the wanted file supply the digest. Keys are
 * made anew for each test, so no private key is stored here. A refusal gives the same
 * err.update_sig whatever the cause, and the key's text form is tested apart.
 */
#include "updater/update_signature.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "core/base64.hpp"

namespace vb {
namespace {

// A fresh Ed25519 key pair per test: signs the way the release process does
// (the message itself, no digest of it).
class SigningKey {
 public:
  // The deleter passed along makes the pointer free the key through OpenSSL.
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}
  std::string public_bytes() const {
    std::string bytes(32, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes written; a raw
    // Ed25519 public key has 32.
    std::size_t length = bytes.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(bytes.data()), &length);
    return bytes;
  }
  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument has to stay null, because Ed25519 does its own hashing and OpenSSL
    // refuses a digest chosen by the caller.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 signs only in this one-shot form, not through update calls, and gives 64 bytes.
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');
constexpr std::string_view file = "vellobar-0.6.25-x86_64.flatpak";

// The first word of a line is the digest, the second must equal the file name, and later words do
// not count. "ABCDEF0123" comes back in lower case and at its own length. A "*" before the name
// belongs to the word and prevents the match. In the last row the first line fits, yet the byte
// 0xff further down has the whole list refused.
TEST(VerifyUpdateSignature, ChoosesTheFirstLineThatNamesTheFile) {
  struct Case {
    std::string list;
    std::optional<std::string> digest;  // none: err.update_sig
  };
  const std::string name(file);
  const Case cases[] = {
      {digest_a + "  " + name + "\n", digest_a},
      {digest_a + "  other.deb\n" + digest_b + "  " + name + "\n", digest_b},
      {digest_a + "  " + name + "\n" + digest_b + "  " + name + "\n", digest_a},
      {"ABCDEF0123  " + name + "\n", "abcdef0123"},
      {digest_a + "  " + name + "\r\n", digest_a},
      {digest_a + "  " + name, digest_a},
      {digest_a + "\t" + name + " trailing words\n", digest_a},
      // No-break space and ideographic space separate words too.
      {digest_a + "\u00a0" + name + "\n", digest_a},
      {digest_a + "\u3000" + name + "\n", digest_a},
      {digest_a + "  *" + name + "\n", std::nullopt},
      {name + "\n" + digest_a + "\n", std::nullopt},
      {digest_a + "  " + name + "x\n", std::nullopt},
      {"", std::nullopt},
      {digest_a + "  " + name + "\n\xff\n", std::nullopt},
  };
  const SigningKey key;
  for (const Case& c : cases) {
    // The signature is made over the very list of the row, so a refusal here comes from the
    // content and not from the signature.
    const auto digest = verify_update_signature(c.list, key.sign(c.list), key.public_bytes(), file);
    if (c.digest) EXPECT_EQ(digest, *c.digest) << c.list;
    else EXPECT_EQ(digest, fail("err.update_sig")) << c.list;
  }
}

TEST(VerifyUpdateSignature, RefusesAnythingButTheSignedBytesAndKey) {
  const SigningKey key;
  const SigningKey other;
  const std::string served = digest_a + "  " + std::string(file) + "\n";
  const std::string crlf = digest_a + "  " + std::string(file) + "\r\n";
  std::string flipped = key.sign(served);
  // A single changed bit in a signature of the right length.
  flipped[10] ^= 1;
  struct Case {
    std::string signature;
    std::string public_key;
  };
  // Each row departs from the valid call in one point: the signed line ending, the key on either
  // side, or the length of signature or key.
  const Case cases[] = {
      {key.sign(crlf), key.public_bytes()},
      {other.sign(served), key.public_bytes()},
      {key.sign(served), other.public_bytes()},
      {flipped, key.public_bytes()},
      {key.sign(served).substr(0, 63), key.public_bytes()},
      {key.sign(served) + "x", key.public_bytes()},
      {key.sign(served), key.public_bytes().substr(0, 31)},
      {"", key.public_bytes()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify_update_signature(served, c.signature, c.public_key, file), fail("err.update_sig"));
  }
  // The unchanged call succeeds, which shows that the rows above fail because of their one
  // difference.
  EXPECT_EQ(verify_update_signature(served, key.sign(served), key.public_bytes(), file), digest_a);
}

TEST(DecodeUpdateKey, OnlyTheCanonicalFormOfThirtyTwoBytes) {
  const SigningKey key;
  const std::string text = base64_encode(key.public_bytes());
  ASSERT_EQ(text.size(), 44u);
  EXPECT_EQ(decode_update_key(text), key.public_bytes());
  // The 43rd symbol carries two unused bits; setting one makes a second
  // spelling of the same key, which is refused.
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string last_bits_set = text;
  // 32 bytes are 256 bits and 43 symbols hold 258, so a canonical text has its last two bits at
  // zero and setting the lowest always gives another symbol.
  last_bits_set[42] = alphabet[alphabet.find(text[42]) | 1];
  // 33 bytes also encode to 44 symbols, without padding, so this row has the right text length and
  // only the decoded size is wrong.
  for (const std::string& bad : {last_bits_set, text.substr(0, 43), text + "=", " " + text,
                                 base64_encode(std::string(33, 'k')),
                                 std::string(44, '!'), std::string()}) {
    EXPECT_FALSE(decode_update_key(bad)) << bad;
  }
}

}  // namespace
}  // namespace vb
