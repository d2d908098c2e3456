#pragma once
// What every request to a Paperless-ngx server carries: its cleaned address,
// the token header and the destination's client.
#include <string>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "secrets/secret_store.hpp"
#include "settings/destination.hpp"

namespace vb {

struct PaperlessRequest {
  std::string base;           // normalised; paths are appended as text
  std::string authorization;  // "Token " + the token
  http::Client client;
};

// "err.dest_config:url", "err.dest_config:token_secret" (a blank reference,
// or a token that would break the header line), "err.dest_secret:<name>".
// Nothing is sent.
Result<PaperlessRequest> paperless_auth(const Paperless& settings, const SecretPlaces& secrets_dir);

// A GET of base + path with the token; accepted replies are 2xx.
http::HttpResult<http::Response> paperless_get(const PaperlessRequest& request, const std::string& path);

}  // namespace vb
