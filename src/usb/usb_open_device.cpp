/*
 * Tries the ways to a scanner in order and stops at the first one that passes the status probe.
 * The backend and the libusb phase are parameters, so the order itself does not depend on real
 * hardware. Each failed path replaces the remembered error.
 */
#include "usb/usb_open_device.hpp"

namespace vb {
namespace {
const std::string no_interface = "err.usb_no_interface";
}

std::string usb_open_failure(const std::string& last_still_error, const std::string& last_usb_error) {
  return last_still_error != no_interface ? last_still_error : last_usb_error;
}

Result<UsbTransport> usb_open_device_with(std::uint16_t product_id, StillImageBackend& still, const WinUsbPhase& winusb) {
  std::string last_still_error = no_interface;
  for (const std::string& path : select_usbscan_paths(still.list_still_image_interfaces(), product_id)) {
    auto channel = still.open_usbscan_device(path);
    if (!channel) {
      last_still_error = channel.error();
      continue;
    }
    // The probe takes ownership, so a failed candidate is closed before the next path or libusb
    // tries the same device.
    auto probed = usb_probe_status(UsbTransport(UsbTransport::Kind::StillImage, std::move(*channel)));
    if (probed) return probed;
    last_still_error = probed.error();
  }
  WinUsbOutcome outcome = winusb(product_id);
  if (outcome.transport) return std::move(*outcome.transport);
  // A final error skips usb_open_failure and so wins over any still-image error.
  if (outcome.final) return fail(outcome.error);
  return fail(usb_open_failure(last_still_error, outcome.error));
}

Result<UsbTransport> usb_open_device(std::uint16_t product_id) {
  return usb_open_device_with(product_id, platform_still_image_backend(), open_winusb);
}

}  // namespace vb
