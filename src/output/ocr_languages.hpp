#pragma once
// The folder of downloaded text-recognition models, their list, and the
// verified download of one more language.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace vb {

struct OcrLanguage {
  std::string_view code;
  std::string_view sha256;  // of "<code>.traineddata" of the fast models, release 4.1.0
};

extern const std::array<OcrLanguage, 12> OCR_LANGUAGES;

// Where the models come from: "<base>/<code>.traineddata".
inline constexpr std::string_view ocr_model_base_url = "https://github.com/tesseract-ocr/tessdata_fast/raw/4.1.0";
// Tests point the download at a loopback server through this variable; the
// built-in digests still decide, so it cannot bring in another model.
inline constexpr const char* ocr_model_base_variable = "VELLOBAR_OCR_MODEL_BASE";
// The base to download from: `configured` (trailing "/" removed) when it is an
// http or https address whose host is 127.0.0.1, ::1 or localhost, else the
// release base. Anything else, an address with user information included, is
// ignored.
std::string ocr_model_base(const char* configured);
// Models are a few MiB; a body beyond this is refused like a wrong digest.
inline constexpr std::uint64_t max_model_bytes = 64ull << 20;

struct InstalledLanguage {
  std::string code;
  std::string path;
};

struct OcrLanguageList {
  std::string dir;
  std::vector<InstalledLanguage> installed;
  std::vector<std::string> available;
};

nlohmann::ordered_json to_json(const OcrLanguageList& list);

std::string hex_lower(std::string_view bytes);
std::optional<InstalledLanguage> installed_language(const std::filesystem::directory_entry& entry);
// Lists the folder without creating it; an unreadable folder lists nothing.
OcrLanguageList list_ocr_languages(const std::filesystem::path& folder);

// Writes "<code>.traineddata.gz" through "<code>.traineddata.tmp"; failures are
// "err.dest_file:" and the system's message.
Result<std::filesystem::path> store_atomically(const std::filesystem::path& folder, std::string_view code,
                                               std::string_view data);

// Downloads, verifies, compresses and stores one language.
Result<std::filesystem::path> install_ocr_language(std::string_view code, const std::filesystem::path& folder);

// The same from another server, with a client set-up of the caller's: lets
// tests use a loopback server and their own CA. Not reachable from settings.
Result<std::filesystem::path> install_ocr_language_from(std::string_view code, const std::filesystem::path& folder,
                                                        std::string_view base_url, const http::ClientBuilder& builder);

// Puts the built-in German and English models into the folder when they are
// missing there. `asset` answers an embedded asset's bytes by path.
using AssetLookup = std::function<std::optional<std::string>(std::string_view path)>;
Status complete_builtin_models(const std::filesystem::path& folder, const AssetLookup& asset);

}  // namespace vb
