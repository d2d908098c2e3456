#pragma once
// The still-image driver's device interfaces, the first way to a scanner that
// its own driver holds. Linux has no such driver, so the default backend lists
// nothing; the rules that choose paths and word failures stay here so another
// backend gets them right.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "usb/usb_channel.hpp"

namespace vb {

class StillImageBackend {
 public:
  virtual ~StillImageBackend() = default;
  // Device paths of every present still-image interface, in listing order.
  virtual std::vector<std::string> list_still_image_interfaces() = 0;
  // Opens one path for exclusive reading and writing ("err.usb_claim:usbscan"
  // when another program has it, see usbscan_open_error).
  virtual Result<std::unique_ptr<UsbChannel>> open_usbscan_device(const std::string& path) = 0;
};

// The backend of this platform: no still-image driver, no paths.
StillImageBackend& platform_still_image_backend();

// Interface numbers tried, most likely eSCL interface first.
inline constexpr std::array<std::uint8_t, 2> USB_INTERFACE_ORDER{1, 0};

// The paths that may belong to the scanner with this product id, interface 1
// before interface 0, each in listing order; paths without an interface part
// are never candidates.
std::vector<std::string> select_usbscan_paths(const std::vector<std::string>& paths, std::uint16_t product_id);

// The text for a failed open with the system error code.
std::string usbscan_open_error(std::uint32_t code);

// The read, write and event time-outs, in seconds, set before every read.
std::array<std::uint32_t, 3> usbscan_timeouts(std::chrono::nanoseconds read_timeout);

// The text for a failed read: a read that failed at (about) its time-out timed
// out; an earlier failure is an I/O error with its code.
std::string usbscan_read_error(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds timeout, std::uint32_t code);

}  // namespace vb
