#include "send/http_errors.hpp"

#include "core/white_space.hpp"
#include "core/text.hpp"
#include "core/code_points.hpp"
#include "send/reply_text.hpp"

namespace vb {
namespace {
// Every reply a destination gives us is an id, a short JSON page or a status
// text; a server that sends more is not one we talk to.
constexpr std::uint64_t destination_reply_bytes = 16ull << 20;
}  // namespace

Result<std::string> normalize_base_url(std::string_view url) {
  std::string_view text = trim_white_space(url);
  while (text.ends_with('/')) text.remove_suffix(1);
  if (!text.starts_with("http://") && !text.starts_with("https://")) return fail("err.dest_config:url");
  return std::string(text);
}

Result<http::Client> destination_client(bool insecure) {
  auto client = http_client_builder()
                    .connect_timeout(std::chrono::seconds(10))
                    .timeout(std::chrono::seconds(300))
                    .accept_invalid_certificates(insecure)
                    .max_body_bytes(destination_reply_bytes)
                    .build();
  if (!client) return fail(transport_error(client.error()));
  return std::move(*client);
}

std::string http_status_error(const http::Response& response) {
  if (response.status == 401 || response.status == 403) return "err.dest_auth";
  // A cut body (only the first 64 KiB of an error page are read) may end
  // inside a character; the excerpt lies far before that.
  const std::string body = reply_text(response);
  const std::string_view excerpt = trim_white_space(utf8_prefix(body, 200));
  std::string text = "err.dest_http:";
  text.append(std::to_string(response.status)).append(":").append(excerpt);
  return text;
}

std::string transport_error(const http::Error& error) {
  if (error.timeout) return "err.dest_unreachable:timeout";
  std::string text = error.text();
  if (!error.cause.empty()) text.append(": ").append(error.cause);
  return classify_error_text(text);
}

std::string classify_error_text(std::string_view text) {
  const std::string lower = ascii_lower(text);
  const bool certificate = lower.find("certificate") != std::string::npos || lower.find("unknownissuer") != std::string::npos;
  std::string error = certificate ? "err.dest_cert:" : "err.dest_unreachable:";
  return error.append(text);
}

}  // namespace vb
