#include "send/putty_key.hpp"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base64.hpp"
#include "core/parse_number.hpp"

namespace vb {
namespace {

std::unexpected<std::string> damaged(std::string_view what) { return fail("err.dest_key:PuTTY key file: " + std::string(what)); }

// SSH wire strings: 32-bit big-endian length, then the bytes.
struct WireReader {
  std::string_view data;
  std::optional<std::string_view> string() {
    if (data.size() < 4) return std::nullopt;
    const std::uint32_t length = (std::uint32_t(std::uint8_t(data[0])) << 24) | (std::uint32_t(std::uint8_t(data[1])) << 16) |
                                 (std::uint32_t(std::uint8_t(data[2])) << 8) | std::uint32_t(std::uint8_t(data[3]));
    if (data.size() - 4 < length) return std::nullopt;
    const std::string_view value = data.substr(4, length);
    data.remove_prefix(4 + length);
    return value;
  }
};

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}
void put_string(std::string& out, std::string_view value) {
  put_u32(out, std::uint32_t(value.size()));
  out += value;
}

struct PuttyFile {
  int version = 0;
  std::string algorithm;
  std::map<std::string, std::string, std::less<>> fields;
  std::string public_blob;
  std::string private_blob;  // still encrypted when the file is
};

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

Result<PuttyFile> parse_file(std::string_view text) {
  PuttyFile file;
  const auto lines = lines_of(text);
  std::size_t at = 0;
  const auto blob = [&](std::string_view count_text) -> Result<std::string> {
    const auto count = parse_unsigned(count_text, 10, UINT32_MAX);
    if (!count || *count > lines.size() - at) return damaged("line count");
    std::string base64;
    for (std::uint64_t i = 0; i < *count; ++i) base64 += lines[at++];
    auto bytes = base64_decode(base64);
    if (!bytes) return damaged("Base64");
    return std::move(*bytes);
  };
  while (at < lines.size()) {
    const std::string_view line = lines[at++];
    if (line.empty()) continue;
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos) return damaged("header line");
    const std::string_view key = line.substr(0, colon), value = line.substr(colon + 2);
    if (key.starts_with(putty_key_signature)) {
      const std::string_view version = key.substr(putty_key_signature.size());
      if (version != "2" && version != "3") return damaged("unsupported format " + std::string(version));
      file.version = version[0] - '0';
      file.algorithm = value;
    } else if (key == "Public-Lines") {
      file.public_blob = VB_TRY(blob(value));
    } else if (key == "Private-Lines") {
      file.private_blob = VB_TRY(blob(value));
    } else {
      file.fields.emplace(std::string(key), std::string(value));
    }
  }
  if (file.version == 0 || file.public_blob.empty() || file.private_blob.empty()) return damaged("incomplete");
  return file;
}

std::string sha1(std::string_view data) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  ::SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[std::uint8_t(c) >> 4];
    out += digits[std::uint8_t(c) & 0xF];
  }
  return out;
}

std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto value = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += char(high * 16 + low);
  }
  return out;
}

struct Secrets {
  std::string cipher_key;  // 32 bytes for AES-256-CBC; empty when unencrypted
  std::string iv;
  std::string mac_key;
};

Result<Secrets> derive(const PuttyFile& file, bool encrypted, std::string_view passphrase) {
  Secrets secrets;
  if (file.version == 2) {
    secrets.mac_key = sha1("putty-private-key-file-mac-key" + std::string(passphrase));
    if (encrypted) {
      secrets.cipher_key = (sha1(std::string("\0\0\0\0", 4) + std::string(passphrase)) +
                            sha1(std::string("\0\0\0\1", 4) + std::string(passphrase)))
                               .substr(0, 32);
      secrets.iv.assign(16, '\0');
    }
    return secrets;
  }
  if (!encrypted) return secrets;  // format 3 unencrypted: an empty MAC key
  const auto field = [&](std::string_view name) -> std::string_view {
    const auto found = file.fields.find(name);
    return found == file.fields.end() ? std::string_view() : std::string_view(found->second);
  };
  argon2_type type;
  if (field("Key-Derivation") == "Argon2id") type = Argon2_id;
  else if (field("Key-Derivation") == "Argon2i") type = Argon2_i;
  else if (field("Key-Derivation") == "Argon2d") type = Argon2_d;
  else return damaged("key derivation");
  const auto memory = parse_unsigned(field("Argon2-Memory"), 10, UINT32_MAX);
  const auto passes = parse_unsigned(field("Argon2-Passes"), 10, UINT32_MAX);
  const auto parallelism = parse_unsigned(field("Argon2-Parallelism"), 10, UINT32_MAX);
  const auto salt = unhex(field("Argon2-Salt"));
  // Bounds a hostile file cannot use to exhaust memory or time (PuTTY's own
  // defaults are 8 MiB and a fraction of a second).
  if (!memory || !passes || !parallelism || !salt || *memory > (1u << 21) || *passes > 1000 || *parallelism > 64) {
    return damaged("key derivation");
  }
  unsigned char out[80];
  if (argon2_hash(std::uint32_t(*passes), std::uint32_t(*memory), std::uint32_t(*parallelism), passphrase.data(),
                  passphrase.size(), salt->data(), salt->size(), out, sizeof out, nullptr, 0, type,
                  ARGON2_VERSION_13) != ARGON2_OK) {
    return damaged("key derivation");
  }
  const std::string bytes(reinterpret_cast<const char*>(out), sizeof out);
  secrets.cipher_key = bytes.substr(0, 32);
  secrets.iv = bytes.substr(32, 16);
  secrets.mac_key = bytes.substr(48, 32);
  return secrets;
}

Result<std::string> decrypt(const std::string& data, const Secrets& secrets) {
  if (data.size() % 16 != 0) return damaged("private part");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain(data.size() + 16, '\0');
  int length = 0, final_length = 0;
  const bool ok =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(secrets.cipher_key.data()),
                         reinterpret_cast<const unsigned char*>(secrets.iv.data())) == 1 &&
      EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) == 1 &&
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &final_length) == 1;
  if (!ok) return damaged("private part");
  plain.resize(std::size_t(length + final_length));
  return plain;
}

std::string mac(const PuttyFile& file, std::string_view encryption, const std::string& private_blob, const Secrets& secrets) {
  std::string data;
  put_string(data, file.algorithm);
  put_string(data, encryption);
  const auto comment = file.fields.find("Comment");
  put_string(data, comment == file.fields.end() ? "" : comment->second);
  put_string(data, file.public_blob);
  put_string(data, private_blob);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ::HMAC(file.version == 2 ? EVP_sha1() : EVP_sha256(), secrets.mac_key.data(), int(secrets.mac_key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  return hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// The type's fields of the OpenSSH private section, from PuTTY's public and
// private parts (both hold SSH wire strings and mpints).
Result<std::string> openssh_fields(const PuttyFile& file, std::string_view private_blob) {
  WireReader pub{file.public_blob}, priv{private_blob};
  const auto type = pub.string();
  if (!type || *type != file.algorithm) return damaged("public part");
  std::string out;
  put_string(out, *type);
  if (*type == "ssh-rsa") {
    const auto e = pub.string(), n = pub.string();
    const auto d = priv.string(), p = priv.string(), q = priv.string(), iqmp = priv.string();
    if (!e || !n || !d || !p || !q || !iqmp) return damaged("RSA key");
    for (const std::string_view field : {*n, *e, *d, *iqmp, *p, *q}) put_string(out, field);
  } else if (*type == "ssh-ed25519") {
    const auto public_key = pub.string(), secret = priv.string();
    // PuTTY writes the secret as a little-endian number without its high
    // zero bytes.
    if (!public_key || public_key->size() != 32 || !secret || secret->size() > 32) return damaged("Ed25519 key");
    std::string seed(*secret);
    seed.resize(32, '\0');
    put_string(out, *public_key);
    put_string(out, seed + std::string(*public_key));
  } else if (type->starts_with("ecdsa-sha2-")) {
    const auto curve = pub.string(), point = pub.string(), d = priv.string();
    if (!curve || !point || !d) return damaged("ECDSA key");
    put_string(out, *curve);
    put_string(out, *point);
    put_string(out, *d);
  } else {
    return damaged("unsupported key type " + std::string(*type));
  }
  return out;
}

std::string openssh_text(const PuttyFile& file, std::string_view fields) {
  std::string section;
  put_u32(section, 0x76656c6f);  // the check numbers only need to agree
  put_u32(section, 0x76656c6f);
  section += fields;
  const auto comment = file.fields.find("Comment");
  put_string(section, comment == file.fields.end() ? "" : comment->second);
  for (char pad = 1; section.size() % 8 != 0; ++pad) section += pad;
  std::string binary("openssh-key-v1\0", 15);
  put_string(binary, "none");
  put_string(binary, "none");
  put_string(binary, "");
  put_u32(binary, 1);
  put_string(binary, file.public_blob);
  put_string(binary, section);
  const std::string encoded = base64_encode(binary);
  std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (std::size_t at = 0; at < encoded.size(); at += 70) text.append(encoded, at, 70).append("\n");
  return text + "-----END OPENSSH PRIVATE KEY-----\n";
}

}  // namespace

Result<std::string> putty_key_to_openssh(std::string_view text, const std::optional<std::string>& passphrase) {
  const PuttyFile file = VB_TRY(parse_file(text));
  const auto encryption = file.fields.find("Encryption");
  const auto mac_field = file.fields.find("Private-MAC");
  if (encryption == file.fields.end() || mac_field == file.fields.end()) return damaged("incomplete");
  const bool encrypted = encryption->second == "aes256-cbc";
  if (!encrypted && encryption->second != "none") return damaged("unsupported encryption " + encryption->second);
  if (encrypted && !passphrase) return fail("err.dest_key:the key is encrypted and no passphrase is set");
  const Secrets secrets = VB_TRY(derive(file, encrypted, encrypted ? *passphrase : std::string()));
  const std::string private_blob = encrypted ? VB_TRY(decrypt(file.private_blob, secrets)) : file.private_blob;
  if (mac(file, encryption->second, private_blob, secrets) != mac_field->second) {
    return fail(encrypted ? "err.dest_key:the passphrase is wrong" : "err.dest_key:PuTTY key file: damaged (MAC)");
  }
  return openssh_text(file, VB_TRY(openssh_fields(file, private_blob)));
}

}  // namespace vb
