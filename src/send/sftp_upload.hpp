#pragma once
// The SFTP destination's upload: the remote folder made level by level,
// every file of the save run written under its own name, renamed around
// files already there unless the destination overwrites.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/secret_store.hpp"
#include "send/delivery.hpp"
#include "send/sftp_session.hpp"
#include "settings/destination.hpp"

namespace vb {

// The folder's levels: "Scans/2024" gives "Scans", "Scans/2024";
// "/srv//scans/" gives "/srv", "/srv/scans"; "" gives none.
std::vector<std::string> remote_folder_prefixes(std::string_view folder);

Delivered sftp_upload(const Sftp& settings, const std::vector<std::filesystem::path>& files,
                      const SecretPlaces& secrets_dir, const SftpLimits& limits = {});

// sftp_upload on a worker thread of its own, joined before it returns.
Delivered sftp_upload_thread(const Sftp& settings, const std::vector<std::filesystem::path>& files,
                             const SecretPlaces& secrets_dir, const SftpLimits& limits = {});

}  // namespace vb
