/*
 * Sends a request in pieces, then feeds what it reads to a fresh parser until the reply is
 * complete; the first failed write, read or parse ends the exchange. The probe is one such
 * exchange with its own short time-out.
 */
#include "usb/usb_transport.hpp"

#include <algorithm>
#include <vector>

#include "usb/usb_reply.hpp"
#include "usb/usb_request.hpp"

namespace vb {

Result<EsclResponse> usb_http_exchange(UsbTransport& scanner, std::string_view method, std::string_view target,
                                       std::optional<std::string_view> body, std::chrono::nanoseconds timeout) {
  UsbChannel& channel = scanner.channel();
  const std::string request = usb_request_bytes(method, target, body);
  for (std::size_t at = 0; at < request.size(); at += USB_WRITE_PIECE) {
    // substr shortens the last piece, so 40000 bytes go out as 32768 and 7232. The time-out holds
    // for each write and each read, not for their sum.
    VB_TRY(channel.write(std::string_view(request).substr(at, USB_WRITE_PIECE), timeout));
  }
  UsbReplyParser parser;
  std::vector<char> buffer(USB_READ_SIZE);
  while (true) {
    const std::size_t n = VB_TRY(channel.read(buffer, timeout));
    if (VB_TRY(parser.feed(std::string_view(buffer.data(), n)))) return parser.take();
  }
}

Result<UsbTransport> usb_probe_status(UsbTransport scanner) {
  const EsclResponse reply = VB_TRY(usb_http_exchange(scanner, "GET", "/eSCL/ScannerStatus", std::nullopt, USB_PROBE_TIMEOUT));
  if (reply.status != 200) return fail("HTTP " + std::to_string(reply.status));
  return scanner;
}

}  // namespace vb
