/*
 * Puts header and body into one string, so the caller can cut it into write pieces without caring
 * where the header ends.
 */
#include "usb/usb_request.hpp"

namespace vb {

std::string usb_request_bytes(std::string_view method, std::string_view target,
                              std::optional<std::string_view> body) {
  std::string bytes;
  bytes.reserve(method.size() + target.size() + 96 + (body ? body->size() : 0));
  bytes.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: localhost\r\n");
  // An empty body is not the same as none: it still sends Content-Length: 0.
  if (body) {
    bytes.append("Content-Type: text/xml\r\nContent-Length: ").append(std::to_string(body->size())).append("\r\n");
  }
  bytes.append("\r\n");
  if (body) bytes.append(*body);
  return bytes;
}

}  // namespace vb
