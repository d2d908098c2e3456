/*
 * Asks udev for the USB entries that are whole devices, not their interfaces, and reads the ids
 * and name of each from its sysfs attributes. An entry without two readable ids is left out, while
 * a missing name only leaves product_name empty. The call as a whole fails just when udev itself
 * does.
 */
#include "usb/usb_device_list.hpp"

#include <libudev.h>

#include <charconv>
#include <memory>

namespace vb {
namespace {

// The overloads let one deleter serve both handle types. In list_usb_devices the enumeration is
// declared after the context, so it is released first.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};

std::optional<std::uint16_t> hex_attribute(udev_device* device, const char* name) {
  const char* text = udev_device_get_sysattr_value(device, name);
  if (!text) return std::nullopt;
  std::uint16_t value = 0;
  const char* end = text + std::char_traits<char>::length(text);
  while (end > text && (end[-1] == '\n' || end[-1] == ' ')) --end;
  const auto [ptr, error] = std::from_chars(text, end, value, 16);
  // The whole trimmed text must be one hexadecimal number: "03f0" with a line feed gives 0x03F0,
  // while "03f0x" or a value above FFFF gives none.
  if (error != std::errc{} || ptr != end || ptr == text) return std::nullopt;
  return value;
}

}  // namespace

Result<std::vector<UsbDeviceInfo>> list_usb_devices() {
  std::unique_ptr<udev, UdevDeleter> context(udev_new());
  if (!context) return fail("udev is not available");
  std::unique_ptr<udev_enumerate, UdevDeleter> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate) return fail("udev is not available");
  udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
  udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_device");
  if (udev_enumerate_scan_devices(enumerate.get()) < 0) return fail("udev could not list USB devices");

  std::vector<UsbDeviceInfo> devices;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    udev_device* device = udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry));
    // A device can be unplugged between the scan and this lookup; the rest are still listed.
    if (!device) continue;
    const auto vendor = hex_attribute(device, "idVendor");
    const auto product = hex_attribute(device, "idProduct");
    if (vendor && product) {
      UsbDeviceInfo info{*vendor, *product, std::nullopt};
      if (const char* name = udev_device_get_sysattr_value(device, "product")) {
        // The text belongs to the device object, so it is copied before the unref below.
        std::string text = name;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        info.product_name = std::move(text);
      }
      devices.push_back(std::move(info));
    }
    udev_device_unref(device);
  }
  return devices;
}

}  // namespace vb
