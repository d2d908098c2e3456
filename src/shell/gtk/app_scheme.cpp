/*
 * Answers the web view's requests for the two custom schemes. Each handler turns the address into
 * a body, from the embedded files or from the scoped folder, and passes it to one shared function
 * that builds the response. Failures in either handler end as a 404 with an empty body and the
 * same headers as a success. The handlers get the host as a raw pointer at registration.
 */
#include "shell/gtk/app_scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/asset_scope.hpp"
#include "shell/gtk/startup_trace.hpp"
#include "shell/gtk/web_host.hpp"

namespace vb::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, int status, std::string body, std::string_view content_type,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  // The response is read after this function returns, so the body moves to the heap; the GBytes
  // deletes it when its last reference goes.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, and the response below holds one to the
  // stream, so ours can be dropped at once.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // The header list replaces whatever the response held, so the type goes in
  // it as well (scripts are refused without one under nosniff).
  const std::string type(content_type);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(soup_headers, "Content-Type", type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<WebHost*>(data);
  const AppContext& context = host->context();
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Security-Policy", std::string(context.content_security_policy)},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"}};
  const std::string prefix = app_prefix(context);
  if (!uri.starts_with(prefix)) return finish(request, 404, {}, "text/plain", headers);
  // One less than the prefix length keeps the slash, with which asset paths begin.
  std::string_view rest = std::string_view(uri).substr(prefix.size() - 1);
  // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the path
  // instead of starting a query.
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto path = percent_decode(rest);
  if (!path) return finish(request, 404, {}, "text/plain", headers);
  // The bare origin stands for the window's start page; the path is replaced before the read, so
  // the content type also follows the real file name.
  if (*path == "/") *path = std::string(context.window.page);
  std::optional<std::string> body = context.assets.read(*path);
  if (!body) return finish(request, 404, {}, "text/plain", headers);
  if (tracing()) trace("serve " + *path);
  finish(request, 200, std::move(*body), mime_type_for(*path), headers);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<WebHost*>(data);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Access-Control-Allow-Origin", std::string(host->context().app_origin)}, {"Cache-Control", "no-store"}};
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // A missing method counts as GET; any other method gets a 404.
  if (method != nullptr && std::string_view(method) != "GET") return finish(request, 404, {}, "text/plain", headers);
  // The scope decides what may be read. A refusal and a failed read give the same 404, so the page
  // cannot tell them apart.
  auto body = read_scoped_asset(uri, host->asset_scope());
  if (!body) return finish(request, 404, {}, "text/plain", headers);
  finish(request, 200, std::move(*body), mime_type_for(uri), headers);
}

}  // namespace

std::string app_prefix(const AppContext& context) { return std::string(context.app_origin) + "/"; }

// No destroy function is given for `host`, so it must outlive the requests made through this
// context.
void register_app_schemes(WebKitWebContext* web_context, WebHost* host) {
  webkit_web_context_register_uri_scheme(web_context, "app", serve_app, host, nullptr);
  webkit_web_context_register_uri_scheme(web_context, "asset", serve_asset, host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // The page and the language files have different origins, so loading one from the other needs
  // CORS; marking both as secure keeps them from counting as mixed content.
  for (const char* scheme : {"app", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace vb::gtk
