#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace vb {

struct UsbDeviceInfo {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> product_name;  // as the device reported it, when it did
};

// Every attached USB device, read from sysfs: listing never opens a device, so
// it works for devices the user may not access and disturbs no running scan.
Result<std::vector<UsbDeviceInfo>> list_usb_devices();

}  // namespace vb
