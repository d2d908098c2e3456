#include "escl/escl_url.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace vb {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::string url_error(CURLUcode code) { return std::string("invalid URL: ") + curl_url_strerror(code); }

Result<Url> parse(std::string_view text) {
  Url url(curl_url());
  if (!url) return fail(url_error(CURLUE_OUT_OF_MEMORY));
  const std::string copy(text);
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0); code != CURLUE_OK) {
    return fail(url_error(code));
  }
  return url;
}

Result<std::string> part(const Url& url, CURLUPart which, unsigned int flags) {
  char* text = nullptr;
  if (const CURLUcode code = curl_url_get(url.get(), which, &text, flags); code != CURLUE_OK) return fail(url_error(code));
  std::string out = text;
  curl_free(text);
  return out;
}

std::optional<std::string> optional_part(const Url& url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out = text;
  curl_free(text);
  return out;
}

}  // namespace

Result<std::string> normalize_url(std::string_view url) {
  const Url parsed = VB_TRY(parse(url));
  return part(parsed, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

Result<std::string> display_url(std::string_view url) {
  const Url parsed = VB_TRY(parse(url));
  curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
  return part(parsed, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

Result<std::string> request_target(std::string_view url) {
  const Url parsed = VB_TRY(parse(url));
  std::string target = VB_TRY(part(parsed, CURLUPART_PATH, 0));
  if (const auto query = optional_part(parsed, CURLUPART_QUERY)) target += "?" + *query;
  return target;
}

Result<std::string> resolve_url(std::string_view base, std::string_view reference) {
  const Url parsed = VB_TRY(parse(base));
  // A fragment never reaches the server, and the job's URL gets paths
  // appended to it, so it is dropped. What is left of an empty or
  // fragment-only reference is the base itself (RFC 3986, 5.2.2), which the
  // URL library would otherwise resolve to the server's root.
  const std::string copy(reference.substr(0, reference.find('#')));
  if (copy.empty()) {
    curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0);
    return part(parsed, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  }
  // Setting a URL on a handle that holds one resolves it as a reference.
  if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, copy.c_str(), 0); code != CURLUE_OK) {
    return fail(url_error(code));
  }
  return part(parsed, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

}  // namespace vb
