/*
 * Picks one vendor's devices from the USB list and names them; those outside the model table are
 * listed too, but as unsupported.
 */
#include <cstdio>
#include <string>

#include "core/text.hpp"
#include "escl/discovery.hpp"
#include "escl/hp_scanjet_models.hpp"

namespace vb {
namespace {

constexpr std::uint16_t HP_VENDOR_ID = 0x03F0;

std::string usb_device_id(std::uint16_t product_id, std::uint16_t vendor_id) {
  // The longest id is 13 characters and a terminator, so it fits. The product id comes first,
  // where usb_product_id looks for it.
  char text[16];
  std::snprintf(text, sizeof text, "usb:%04x:%04x", product_id, vendor_id);
  return text;
}

}  // namespace

std::vector<DiscoveredDevice> usb_scanner_devices(std::span<const UsbDeviceInfo> devices) {
  std::vector<DiscoveredDevice> scanners;
  for (const UsbDeviceInfo& device : devices) {
    if (device.vendor_id != HP_VENDOR_ID) continue;
    // The table's name wins over the device's own, and being in the table is what makes an entry
    // supported.
    const auto served = hp_scanjet_model_name(device.product_id);
    std::string model;
    if (served) {
      model = *served;
    } else if (device.product_name && !device.product_name->empty()) {
      model = utf8_lossy(*device.product_name);
    } else {
      // A device that names no product (or an empty one) still needs a readable entry.
      model = "HP";
    }
    scanners.push_back(
        DiscoveredDevice{usb_device_id(device.product_id, device.vendor_id), model + " (USB)", "usb", served.has_value()});
  }
  return scanners;
}

}  // namespace vb
