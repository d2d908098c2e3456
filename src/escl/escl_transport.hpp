#pragma once
// The one way to reach a scanner: its eSCL base URL over the network, or an
// opened USB scanner carrying the same HTTP messages.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "usb/escl_response.hpp"
#include "usb/usb_transport.hpp"

namespace vb {

struct EsclTransport {
  struct Network {
    http::Client client;
    std::string base;
  };
  struct Usb {
    UsbTransport scanner;
    std::string base;  // always "http://localhost/eSCL"
  };
  std::variant<Network, Usb> via;

  const std::string& base() const;
};

inline constexpr std::string_view USB_ESCL_BASE = "http://localhost/eSCL";

using UsbOpener = std::function<Result<UsbTransport>(std::uint16_t product_id)>;

// A device id is "usb:" with the product id (and ":" and the vendor id), or
// the eSCL base URL of a network scanner.
Result<EsclTransport> open_transport(std::string_view device_id);
// The same with the USB open step given, for tests of the local-port fallback.
Result<EsclTransport> open_transport(std::string_view device_id, const UsbOpener& open_usb);

// The product id of a "usb:" device id, or "err.usb_not_found".
Result<std::uint16_t> usb_product_id(std::string_view device_id);

// One exchange with the scanner; every HTTP status is a reply, not an error.
Result<EsclResponse> escl_request(EsclTransport& transport, std::string_view method, std::string_view url,
                                  std::optional<std::string_view> body);

}  // namespace vb
