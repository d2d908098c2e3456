#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "usb/still_image.hpp"
#include "usb/usb_transport.hpp"

namespace vb {

inline constexpr std::uint16_t HP_VENDOR_ID = 0x03F0;

// Opens the HP scanner with this product id: its still-image interfaces first,
// then a claimed interface through libusb; only a scanner that answered the
// status probe is handed out.
Result<UsbTransport> usb_open_device(std::uint16_t product_id);

// How the libusb phase ended: a usable transport, or its last error, which is
// final when the device is missing or cannot be opened at all.
struct WinUsbOutcome {
  std::optional<UsbTransport> transport;
  std::string error;
  bool final = false;
};
using WinUsbPhase = std::function<WinUsbOutcome(std::uint16_t product_id)>;

// The libusb phase on the real device list.
WinUsbOutcome open_winusb(std::uint16_t product_id);

Result<UsbTransport> usb_open_device_with(std::uint16_t product_id, StillImageBackend& still, const WinUsbPhase& winusb);

// When both ways failed: the still-image phase's last error tells more (a
// driver holding the device) unless it never had a candidate.
std::string usb_open_failure(const std::string& last_still_error, const std::string& last_usb_error);

}  // namespace vb
