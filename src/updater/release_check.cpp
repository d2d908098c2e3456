#include "updater/release_check.hpp"

#include <array>

#include "core/json.hpp"
#include "updater/release_record.hpp"
#include "updater/update_signature.hpp"
#include "updater/version.hpp"

namespace vb {
namespace {

constexpr std::string_view net_error_prefix = "err.update_net:";

struct StatusReason {
  long status;
  std::string_view reason;
};

constexpr std::array status_reasons{
    StatusReason{400, "Bad Request"},          StatusReason{401, "Unauthorized"},
    StatusReason{403, "Forbidden"},            StatusReason{404, "Not Found"},
    StatusReason{410, "Gone"},                 StatusReason{429, "Too Many Requests"},
    StatusReason{500, "Internal Server Error"}, StatusReason{502, "Bad Gateway"},
    StatusReason{503, "Service Unavailable"},  StatusReason{504, "Gateway Timeout"},
};

// Status 404 gives "HTTP status client error (404 Not Found) for url (...)"; a status missing from
// the table, such as 418, appears as its number alone. Callers pass only 400 to 599, so one split
// at 500 tells the two classes apart.
std::string status_error(const http::Response& response, const std::string& url) {
  std::string text = response.status < 500 ? "HTTP status client error (" : "HTTP status server error (";
  text += std::to_string(response.status);
  for (const StatusReason& row : status_reasons) {
    if (row.status == response.status) {
      text += " ";
      text += row.reason;
    }
  }
  return text + ") for url (" + url + ")";
}

}  // namespace

std::string update_net_error(const http::Error& error) {
  std::string text = error.text();
  if (!error.cause.empty()) text += ": " + error.cause;
  if (error.too_large) text += " (more than " + std::to_string(update_text_max_bytes >> 20) + " MiB)";
  return text;
}

Result<http::Client> update_http_client(const UpdateConfig& config) {
  http::ClientBuilder builder = http_client_builder();
  builder.https_only()
      .connect_timeout(update_connect_timeout)
      .timeout(std::chrono::milliseconds{0})
      .low_speed_limit(update_low_speed_bytes, config.low_speed_window)
      .max_body_bytes(update_text_max_bytes);
  if (!config.ca_file.empty()) builder.ca_file(config.ca_file);
  auto client = builder.build();
  if (!client) return fail(update_net_error(client.error()));
  return std::move(*client);
}

Result<http::Response> update_get(const http::Client& client, const std::string& url,
                                  std::function<bool(std::string_view)> body_sink) {
  http::Request request{.url = url};
  // Without a sink the body is collected in the response, which is where fetch_latest_release
  // reads the list and the signature.
  request.body_sink = std::move(body_sink);
  auto response = client.send(request);
  if (!response) return fail(std::string(net_error_prefix) + update_net_error(response.error()));
  // To the client an error status is still a completed exchange. Without this check a server's
  // error page would be passed on as the requested file.
  if (response->status >= 400 && response->status <= 599) {
    return fail(std::string(net_error_prefix) + status_error(*response, url));
  }
  return std::move(*response);
}

Result<std::optional<UpdateInfo>> fetch_latest_release(const http::Client& client, const UpdateConfig& config,
                                                       InstallKind kind, std::string_view own_version) {
  // A build without a release server asks nobody.
  if (config.server_url.empty()) return std::nullopt;

  http::Request query{.url = config.server_url + std::string(latest_release_path)};
  query.timeout = release_record_timeout;
  auto reply = client.send(query);
  if (!reply) return fail(std::string(net_error_prefix) + update_net_error(reply.error()));
  if (reply->status >= 400 && reply->status <= 599) {
    return fail(std::string(net_error_prefix) + status_error(*reply, query.url));
  }
  auto record = parse_json(reply->body);
  if (!record) return fail(std::string(net_error_prefix) + record.error());

  const std::string tag = release_tag(*record);
  const std::string_view version_text = strip_tag(tag);
  const auto release = parse_version(version_text);
  const auto own = parse_version(own_version);
  if (!release || !own || *release <= *own) return std::nullopt;

  const std::string file_name = release_file_name(kind, version_text);
  const auto list_url = release_asset_url(*record, checksum_list_name);
  const auto signature_url = release_asset_url(*record, checksum_signature_name);
  const auto file_url = release_asset_url(*record, file_name);
  if (file_name.empty() || !list_url || !signature_url || !file_url) return std::nullopt;

  const std::string key = VB_TRY(decode_update_key(config.public_key));
  const http::Response list = VB_TRY(update_get(client, *list_url));
  const http::Response signature = VB_TRY(update_get(client, *signature_url));
  std::string digest = VB_TRY(verify_update_signature(list.body, signature.body, key, file_name));
  return UpdateInfo{std::string(version_text), file_name, *file_url, std::move(digest),
                    release_asset_size(*record, file_name)};
}

}  // namespace vb
