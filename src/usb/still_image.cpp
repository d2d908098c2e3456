/*
 * Holds the decisions around a still-image driver: which device paths fit a product, how long a
 * read may take and which error text a system code becomes. The platform backend lists no paths
 * and refuses each open, so a caller that walks its list has nothing to try here. The helpers keep
 * no state of their own.
 */
#include "usb/still_image.hpp"

#include <cstdio>

#include "core/text.hpp"

namespace vb {
namespace {

class NoStillImageBackend final : public StillImageBackend {
 public:
  std::vector<std::string> list_still_image_interfaces() override { return {}; }
  Result<std::unique_ptr<UsbChannel>> open_usbscan_device(const std::string&) override {
    return fail("err.usb_no_interface");
  }
};

constexpr std::uint32_t error_access_denied = 5;
constexpr std::uint32_t error_sharing_violation = 32;

std::string hex4(std::uint16_t value) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

std::string hex2(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

}  // namespace

StillImageBackend& platform_still_image_backend() {
  static NoStillImageBackend backend;
  return backend;
}

std::vector<std::string> select_usbscan_paths(const std::vector<std::string>& paths, std::uint16_t product_id) {
  // hex4 pads to four lower-case digits, so product 0x2A gives "vid_03f0&pid_002a", which fits the
  // lowered paths.
  const std::string base = "vid_03f0&pid_" + hex4(product_id);
  std::vector<std::string> lowered;
  lowered.reserve(paths.size());
  for (const std::string& path : paths) lowered.push_back(ascii_lower(path));
  std::vector<std::string> chosen;
  // The interface number is the outer loop, so matches for mi_01 come before those for mi_00.
  // Lowering serves the match alone; the path is returned as it was listed.
  for (std::uint8_t n : USB_INTERFACE_ORDER) {
    const std::string pattern = base + "&mi_" + hex2(n);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (lowered[i].find(pattern) != std::string::npos) chosen.push_back(paths[i]);
    }
  }
  return chosen;
}

std::string usbscan_open_error(std::uint32_t code) {
  if (code == error_access_denied || code == error_sharing_violation) return "err.usb_claim:usbscan";
  return "err.usb_open:usbscan " + std::to_string(code);
}

std::array<std::uint32_t, 3> usbscan_timeouts(std::chrono::nanoseconds read_timeout) {
  // The driver counts whole seconds and treats 0 as "never"; the nanoseconds are dropped.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(read_timeout).count();
  // 1.9 s gives 1, and 0.5 s is raised to 1 instead of becoming 0.
  const std::uint32_t read = seconds < 1 ? 1u : seconds > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
  return {read, 30, 30};
}

// With a 30 s time-out, a failure after 29.6 s is a time-out and one after 29.4 s an I/O error.
std::string usbscan_read_error(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds timeout, std::uint32_t code) {
  // The driver ends a timed-out read a little early; half a second of slack
  // keeps such a read from being reported as an I/O error.
  if (elapsed + std::chrono::milliseconds(500) >= timeout) return "err.usb_timeout";
  return "err.usb_io:ReadFile " + std::to_string(code);
}

}  // namespace vb
