#pragma once
// The destination error strings that every HTTP-speaking job (delivery,
// destination tests, list queries, language downloads) maps its failures to.
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace vb {

// The statuses a request goes on with unless its kind says otherwise.
inline bool status_2xx(long status) { return status >= 200 && status <= 299; }

// Trimmed, trailing "/" removed, and starting with "http://" or "https://";
// else "err.dest_config:url".
Result<std::string> normalize_base_url(std::string_view url);

// A client for one destination job: 10 s to connect, 300 s for the whole
// exchange, certificates verified unless `insecure`.
Result<http::Client> destination_client(bool insecure);

// "err.dest_auth" for 401 and 403, else "err.dest_http:<status>:<excerpt>"
// with the first 200 characters of the body, trimmed.
std::string http_status_error(const http::Response& response);

// "err.dest_unreachable:timeout" for a time-out, else the failure's text and
// its causes joined by ": ", classified.
std::string transport_error(const http::Error& error);

// "err.dest_cert:" when the text speaks of a certificate, else
// "err.dest_unreachable:", followed by the text unchanged.
std::string classify_error_text(std::string_view text);

}  // namespace vb
