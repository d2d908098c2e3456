/*
 * Builds a new client on each call and moves it out to the caller; the builder's own error is
 * dropped for a fixed text.
 */
#include "escl/escl_http_client.hpp"

namespace vb {

Result<http::Client> escl_http_client() {
  auto client = http_client_builder()
                    .connect_timeout(std::chrono::seconds(5))
                    .timeout(std::chrono::seconds(120))
                    .accept_invalid_certificates(true)
                    .build();
  if (!client) return fail("HTTP-Client");
  return std::move(*client);
}

}  // namespace vb
