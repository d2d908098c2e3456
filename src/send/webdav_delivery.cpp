/*
 * Uploads files to a WebDAV folder in a fixed order: settings become a request context, the folder
 * is made, then the files are PUT one after the other. The folder URL, credentials and HTTP client
 * in that context serve every request of the job, and requests go through one function that adds
 * the login. The first error ends the job; files uploaded before it stay on the server.
 */
#include "send/webdav_delivery.hpp"

#include <cstdio>
#include <memory>

#include "core/base64.hpp"
#include "core/io_error.hpp"
#include "platform/known_folders.hpp"
#include "send/http_errors.hpp"

namespace vb {
namespace {

constexpr int max_folder_depth = 32;
constexpr std::uint32_t max_names = 999;

// MKCOL answers 201 for a new folder and 405 where something already exists, so both let the job
// go on.
bool made_or_there(long status) { return status == 201 || status == 405; }
bool parent_missing(long status) { return status == 409; }
// 412 is the answer to If-None-Match when the name is taken.
bool stored_or_taken(long status) { return status_2xx(status) || status == 412; }

}  // namespace

Result<WebDavRequest> webdav_client(const WebDav& settings, const SecretPlaces& secrets_dir) {
  const std::string base = VB_TRY(normalize_base_url(settings.url));
  auto folder = parse_http_url(base);
  if (!folder) return fail("err.dest_config:url");
  std::optional<std::string> password;
  // A named secret is looked up even when the user is empty, so a failing lookup stops the job in
  // that case too.
  if (!settings.password_secret.empty()) password = VB_TRY(secret_get(secrets_dir, settings.password_secret));
  std::optional<std::pair<std::string, std::string>> credentials;
  // The user alone decides whether a login is sent; without a password secret the password is
  // empty.
  if (!settings.user.empty()) credentials.emplace(settings.user, password.value_or(""));
  http::Client client = VB_TRY(destination_client(settings.insecure));
  return WebDavRequest{std::move(*folder), std::move(credentials), std::move(client)};
}

http::HttpResult<http::Response> webdav_send(const WebDavRequest& request, http::Request message) {
  if (request.credentials) {
    const auto& [user, password] = *request.credentials;
    // User "u" with password "p" gives "Basic dTpw", the Base64 form of "u:p".
    message.headers.push_back({"Authorization", "Basic " + base64_encode(user + ":" + password)});
  }
  return request.client.send(message);
}

// Tries the folder itself first and climbs only on 409, so an existing folder costs one request.
// For /a/b/c where only /a exists: c gets 409, b is made, then c is made, three requests in all.
Status webdav_make_folders(const WebDavRequest& request, const HttpUrl& folder, int depth) {
  http::Request mkcol;
  mkcol.method = "MKCOL";
  mkcol.url = folder.text();
  mkcol.accepted = [](long status) { return made_or_there(status) || parent_missing(status); };
  const auto reply = webdav_send(request, mkcol);
  if (!reply) return fail(transport_error(reply.error()));
  if (made_or_there(reply->status)) return {};
  // Both the climb to the parent and the retry raise the depth, so a server that keeps answering
  // 409 cannot keep the recursion going.
  if (!parent_missing(reply->status) || depth >= max_folder_depth) return fail(http_status_error(*reply));
  HttpUrl parent = folder;
  parent.pop_segment();
  // Nothing above the server root to make.
  if (parent.path_text() == folder.path_text() || parent.path_text() == "/") return fail(http_status_error(*reply));
  VB_TRY(webdav_make_folders(request, parent, depth + 1));
  return webdav_make_folders(request, folder, depth + 1);
}

Delivered deliver_to_webdav(const WebDav& settings, const std::vector<std::filesystem::path>& files,
                            const SecretPlaces& secrets_dir) {
  const WebDavRequest request = VB_TRY(webdav_client(settings, secrets_dir));
  VB_TRY(webdav_make_folders(request, request.folder));
  const bool rename = settings.on_exists == OnExists::rename;
  std::vector<DeliveredItem> items;
  for (const std::filesystem::path& file : files) {
    const std::string name = VB_TRY(file_name_text(file));
    for (std::uint32_t n = 1;; ++n) {
      HttpUrl target = request.folder;
      target.push_segment(rename_candidate(name, n));
      // Opened anew for each attempt, since a refused upload may already have read part of the
      // file.
      const std::unique_ptr<std::FILE, int (*)(std::FILE*)> body(std::fopen(file.c_str(), "rb"), &std::fclose);
      if (!body) return fail("err.dest_file:" + io_error_text(errno));
      http::Request put;
      put.method = "PUT";
      put.url = target.text();
      put.body_file = body.get();
      // The server checks the name as part of the upload itself, so no separate query is needed
      // first.
      if (rename) put.headers.push_back({"If-None-Match", "*"});
      put.accepted = rename ? stored_or_taken : status_2xx;
      const auto reply = webdav_send(request, std::move(put));
      if (!reply) return fail(transport_error(reply.error()));
      if (status_2xx(reply->status)) {
        // The password of a URL's user information stays out of the report.
        items.push_back({path_text(file), target.text(false), std::nullopt});
        break;
      }
      // Only a taken name in rename mode leads to another round. If candidate 998 is taken, 999 is
      // tried; if that is taken too, its 412 is reported as the error.
      if (!(rename && reply->status == 412) || n == max_names) return fail(http_status_error(*reply));
    }
  }
  return items;
}

}  // namespace vb
