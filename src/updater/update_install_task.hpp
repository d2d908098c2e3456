#pragma once
// Downloading, verifying and installing the newer release.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "updater/install_kind.hpp"
#include "updater/update_config.hpp"

namespace vb {

// The download folder inside the local application-data folder.
std::filesystem::path update_download_folder(const std::filesystem::path& app_local_data);

// Checks again, downloads the release file into a freshly made
// `download_folder`, compares its digest with the signed one and starts the
// installer. Ok means the installer runs and this program is to end;
// "err.update_none" when there is no newer release with all three files.
Status update_install_task(const std::filesystem::path& download_folder, const UpdateConfig& config,
                           InstallKind kind);

// GETs `url` into a new `file` (replacing one of that name) as the body
// arrives. Past `size` bytes, when given, the transfer stops with
// "err.update_net:" and the file is removed.
Status download_to_file(const http::Client& client, const std::string& url, const std::filesystem::path& file,
                        std::optional<std::uint64_t> size = std::nullopt);

// The file's SHA-256 in lower-case hexadecimal, read in bounded chunks.
Result<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace vb
