/*
 * Keeps a folder of gzip-compressed recognition models and adds to it from a download or from
 * embedded assets. A download runs in a fixed order: look the code up in the digest table, fetch
 * the model, compare its SHA-256 with the table, compress it, and store it. The embedded German
 * and English models skip the fetch and the digest and go straight to the same storing step.
 * Listing relies on the file name suffix that storing writes, so both share one constant.
 */
#include "output/ocr_languages.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>

#include "core/atomic_file.hpp"
#include "core/io_error.hpp"
#include "core/text.hpp"
#include "output/deflate.hpp"
#include "send/http_errors.hpp"

namespace vb {

// Digests of the fast models of release 4.1.0, as Debian's tesseract-ocr-<code>
// 1:4.1.0 packages ship them unchanged.
const std::array<OcrLanguage, 12> OCR_LANGUAGES{{
    {"ces", "934bcaf97ef3348413263331131c9fa7f55f30db333c711929c124fb635f7e1b"},
    {"dan", "acb1fd074487a31d1294fcdfd7d7c673467ffd8aeacb2ccd61ebcbf04eb4e2fa"},
    {"deu", "19d219bbb6672c869d20a9636c6816a81eb9a71796cb93ebe0cb1530e2cdb22d"},
    {"eng", "7d4322bd2a7749724879683fc3912cb542f19906c83bcc1a52132556427170b2"},
    {"fra", "ced037562e8c80c13122dece28dd477d399af80911a28791a66a63ac1e3445ca"},
    {"ita", "b8f89e1e785118dac4d51ae042c029a64edb5c3ee42ef73027a6d412748d8827"},
    {"nld", "ced0e5e046a84c908a6aa7accbef9a232c4a5d9a8276691b81c6ee64d02963f6"},
    {"pol", "c4476cdbc0e33d898d32345122b7be1cbf85ace15f920f06c7714756e1ef79b2"},
    {"por", "c4932b937207a9514b7514d518b931a99938c02a28a5a5a553f8599ed58b7deb"},
    {"spa", "6f2e04d02774a18f01bed44b1111f2cd7f3ba7ac9dc4373cd3f898a40ea6b464"},
    {"swe", "f7304988d41f833efebcc2d529df54b1903ecebbc3da1faabd19a0fddd4fe586"},
    {"tur", "7393381111e1152420fc4092cb44eef4237580d21b92bf30d7d221aad192c6b7"},
}};

namespace {

// Fifteen characters. Storing, listing and the check for built-in models all depend on it;
// changing it makes models already in the folder invisible to the list.
constexpr std::string_view model_suffix = ".traineddata.gz";

// The buffer has room for the largest digest OpenSSL knows; `length` tells how much was filled, 32
// bytes for SHA-256, which gives 64 digits. They must be lower case to compare equal with the
// table.
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// The match is exact and case-sensitive. The pointer refers to the global table, so it needs no
// owner; null means an unknown code.
const OcrLanguage* find_language(std::string_view code) {
  const auto it = std::find_if(OCR_LANGUAGES.begin(), OCR_LANGUAGES.end(), [&](const OcrLanguage& l) { return l.code == code; });
  return it == OCR_LANGUAGES.end() ? nullptr : &*it;
}

}  // namespace

std::string hex_lower(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Looping with unsigned char keeps bytes from 0x80 up from becoming negative indexes where char
  // is signed. 0x1F becomes "1f".
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 0xF];
  }
  return text;
}

nlohmann::ordered_json to_json(const OcrLanguageList& list) {
  // Starting from an explicit array makes an empty list appear as [] and not as null.
  nlohmann::ordered_json installed = nlohmann::ordered_json::array();
  for (const InstalledLanguage& language : list.installed) {
    installed.push_back({{"code", language.code}, {"path", language.path}});
  }
  return {{"dir", list.dir}, {"installed", installed}, {"available", list.available}};
}

std::optional<InstalledLanguage> installed_language(const std::filesystem::directory_entry& entry) {
  const std::string name = utf8_lossy(entry.path().filename().string());
  if (!name.ends_with(model_suffix)) return std::nullopt;
  // "deu.traineddata.gz" has 18 characters, and cutting 15 leaves "deu". A leftover
  // "deu.traineddata.tmp" fails the suffix test above and is not listed.
  return InstalledLanguage{name.substr(0, name.size() - model_suffix.size()), utf8_lossy(entry.path().string())};
}

OcrLanguageList list_ocr_languages(const std::filesystem::path& folder) {
  OcrLanguageList list;
  list.dir = utf8_lossy(folder.string());
  std::error_code error;
  // The error_code overloads report failures without throwing. An error while opening or advancing
  // ends the loop, and the entries found until then are kept.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (auto language = installed_language(*it)) list.installed.push_back(std::move(*language));
  }
  // Directory iteration has no specified order, so sorting by code gives a repeatable list.
  std::sort(list.installed.begin(), list.installed.end(),
            [](const InstalledLanguage& a, const InstalledLanguage& b) { return a.code < b.code; });
  // Takes the whole table, languages already installed included.
  for (const OcrLanguage& language : OCR_LANGUAGES) list.available.emplace_back(language.code);
  return list;
}

Result<std::filesystem::path> store_atomically(const std::filesystem::path& folder, std::string_view code,
                                               std::string_view data) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("err.dest_file:" + io_error_text(error));
  const std::filesystem::path target = folder / (std::string(code) + std::string(model_suffix));
  // This is the two-argument overload, which takes the full target path. The folder has to exist
  // by now, hence create_directories above.
  if (auto stored = vb::store_atomically(target, data); !stored) return fail("err.dest_file:" + stored.error());
  return target;
}

std::string ocr_model_base(const char* configured) {
  // std::getenv gives null for an unset variable, and a string_view must not be built from null.
  if (configured == nullptr) return std::string(ocr_model_base_url);
  std::string_view base = configured;
  while (base.ends_with('/')) base.remove_suffix(1);
  const std::string lower = ascii_lower(base);
  std::size_t scheme = 0;
  if (lower.starts_with("http://")) scheme = 7;
  else if (lower.starts_with("https://")) scheme = 8;
  else return std::string(ocr_model_base_url);
  const std::string_view rest = std::string_view(lower).substr(scheme);
  // The authority ends at the first slash, question mark or hash. With none of them, find_first_of
  // gives npos and substr takes the whole rest.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // "user@host" would let the part before the at sign look like loopback.
  if (authority.find('@') != std::string_view::npos) return std::string(ocr_model_base_url);
  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::string(ocr_model_base_url);
    // The port has to be cut off before `host` is shortened. "[::1]:8080" splits into "[::1]" and
    // ":8080"; the brackets stay because the comparison below expects them.
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  // `port` still carries its colon. Empty is fine, but a lone ":" or text straight after the
  // bracket, as in "[::1]x", falls back to the release base.
  if (!port.empty() && (port.size() < 2 || port[0] != ':' ||
                        !std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
    return std::string(ocr_model_base_url);
  }
  if (host != "127.0.0.1" && host != "[::1]" && host != "localhost") return std::string(ocr_model_base_url);
  return std::string(base);
}

Result<std::filesystem::path> install_ocr_language(std::string_view code, const std::filesystem::path& folder) {
  auto builder = http_client_builder();
  // Ten seconds to connect, and 300 seconds as the client's overall timeout, since a model can
  // take a while on a slow line.
  builder.connect_timeout(std::chrono::seconds(10)).timeout(std::chrono::seconds(300));
  return install_ocr_language_from(code, folder, ocr_model_base(std::getenv(ocr_model_base_variable)), builder);
}

Result<std::filesystem::path> install_ocr_language_from(std::string_view code, const std::filesystem::path& folder,
                                                        std::string_view base_url, const http::ClientBuilder& builder) {
  // The lookup comes first, so a code becomes part of a URL or a file name only when it equals a
  // table entry.
  const OcrLanguage* language = find_language(code);
  if (!language) return fail("err.lang_unknown:" + std::string(code));
  // Works on a copy because the caller's builder is const; the size limit replaces whatever limit
  // the caller had set.
  http::ClientBuilder configured = builder;
  configured.max_body_bytes(max_model_bytes);
  auto client = configured.build();
  if (!client) return fail(transport_error(client.error()));
  const auto response = client->send({.url = std::string(base_url) + "/" + std::string(code) + ".traineddata"});
  if (!response) {
    // A body over the limit cannot be the expected model, so it is reported like a wrong digest
    // and not as a transport problem.
    if (response.error().too_large) return fail("err.lang_checksum");
    return fail(transport_error(response.error()));
  }
  if (response->status < 200 || response->status > 299) return fail(http_status_error(*response));
  // The digest covers the uncompressed model as served, so this check must come before
  // compression. Nothing has been written to the folder at this point.
  if (sha256_hex(response->body) != language->sha256) return fail("err.lang_checksum");
  auto compressed = deflate_bytes(response->body, 9, gzip_wrapper);
  if (!compressed) return fail("err.dest_file:" + compressed.error());
  return store_atomically(folder, code, *compressed);
}

Status complete_builtin_models(const std::filesystem::path& folder, const AssetLookup& asset) {
  for (std::string_view code : {"deu", "eng"}) {
    std::error_code error;
    // A file already there is left as it is, whatever its content. If exists() itself fails it
    // answers false, and the model is treated as not there.
    if (std::filesystem::exists(folder / (std::string(code) + std::string(model_suffix)), error)) continue;
    const auto model = asset("vendor/tessdata/" + std::string(code) + ".traineddata.gz");
    // An asset that is not embedded is skipped without an error; a failed write ends the loop and
    // is returned.
    if (!model) continue;
    // Through the temporary file too: a torn write must never leave a
    // truncated model that counts as installed.
    VB_TRY(store_atomically(folder, code, *model));
  }
  return {};
}

}  // namespace vb
