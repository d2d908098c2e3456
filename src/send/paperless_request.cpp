#include "send/paperless_request.hpp"

#include "core/white_space.hpp"
#include "send/http_errors.hpp"

namespace vb {

Result<PaperlessRequest> paperless_auth(const Paperless& settings, const SecretPlaces& secrets_dir) {
  std::string base = VB_TRY(normalize_base_url(settings.url));
  if (trim_white_space(settings.token_secret).empty()) return fail("err.dest_config:token_secret");
  const std::string token = VB_TRY(secret_get(secrets_dir, settings.token_secret));
  // A line break inside the token would end the Authorization header early
  // and send the rest as headers of its own choosing.
  if (http::breaks_header_line(token)) return fail("err.dest_config:token_secret");
  http::Client client = VB_TRY(destination_client(settings.insecure));
  return PaperlessRequest{std::move(base), "Token " + token, std::move(client)};
}

http::HttpResult<http::Response> paperless_get(const PaperlessRequest& request, const std::string& path) {
  http::Request get;
  get.url = request.base + path;
  get.headers.push_back({"Authorization", request.authorization});
  get.accepted = status_2xx;
  return request.client.send(get);
}

}  // namespace vb
