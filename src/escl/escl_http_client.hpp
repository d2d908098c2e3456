#pragma once
#include "core/http_client.hpp"
#include "core/result.hpp"

namespace vb {

// The client for network scanners: 5 s to connect, 120 s per request, and
// scanners' self-signed certificates accepted (for this client only).
// Fails with "HTTP-Client" when the HTTP library cannot give a client.
Result<http::Client> escl_http_client();

}  // namespace vb
