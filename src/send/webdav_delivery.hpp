#pragma once
// WebDAV: the folder is made with its missing parents (MKCOL), then every
// file is PUT under its own name; with "rename" an upload never replaces a
// file (If-None-Match: *) and the next free name is tried.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/http_client.hpp"
#include "send/delivery.hpp"
#include "send/http_url.hpp"

namespace vb {

struct WebDavRequest {
  HttpUrl folder;
  std::optional<std::pair<std::string, std::string>> credentials;  // user, password
  http::Client client;
};

// "err.dest_config:url" or "err.dest_secret:<name>"; nothing is sent.
Result<WebDavRequest> webdav_client(const WebDav& settings, const SecretPlaces& secrets_dir);

// MKCOL of `folder`; a missing parent (409) is made first, up to 32 levels.
Status webdav_make_folders(const WebDavRequest& request, const HttpUrl& folder, int depth = 0);

// One request of a job with the job's credentials.
http::HttpResult<http::Response> webdav_send(const WebDavRequest& request, http::Request message);

Delivered deliver_to_webdav(const WebDav& settings, const std::vector<std::filesystem::path>& files,
                            const SecretPlaces& secrets_dir);

}  // namespace vb
