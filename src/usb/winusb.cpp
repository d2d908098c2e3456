// The libusb way to a scanner: a claimed interface with a bulk endpoint pair.
#include <libusb.h>

#include <limits>
#include <memory>
#include <mutex>

#include "usb/usb_open_device.hpp"

namespace vb {
namespace {

std::string library_text(int code) { return libusb_strerror(code); }

// One opened device; interfaces tried one after the other share it.
struct OpenedDevice {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  OpenedDevice() = default;
  OpenedDevice(const OpenedDevice&) = delete;
  OpenedDevice& operator=(const OpenedDevice&) = delete;
  // The handle must be closed before its context is shut down. Both start as null, so an object
  // given up halfway through open_winusb frees only what it got.
  ~OpenedDevice() {
    if (handle) libusb_close(handle);
    if (context) libusb_exit(context);
  }
};

// 1.2 ms becomes 2, zero or less becomes 1, and a time-out too long for the type is held at its
// maximum.
unsigned int timeout_ms(std::chrono::nanoseconds timeout) {
  // libusb reads 0 as "wait for ever"; round up so a tiny time-out still ends.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  if (ms < 1) return 1;
  if (ms > std::numeric_limits<unsigned int>::max()) return std::numeric_limits<unsigned int>::max();
  return static_cast<unsigned int>(ms);
}

// libusb cancels a bulk transfer when its time-out passes and waits for it to
// return, so a timed-out transfer is never left pending.
std::string usb_transfer_error(int code) {
  if (code == LIBUSB_ERROR_TIMEOUT) return "err.usb_timeout";
  return "err.usb_io:" + library_text(code);
}

// One claimed interface as a byte pipe. It shares ownership of the opened device, so the handle
// outlives open_winusb for as long as the channel is kept. Reads and writes have separate locks: a
// waiting read does not hold up a write, but two writes cannot mix their bytes.
class ClaimedInterface final : public UsbChannel {
 public:
  ClaimedInterface(std::shared_ptr<OpenedDevice> device, int interface, unsigned char bulk_in, unsigned char bulk_out)
      : device_(std::move(device)), interface_(interface), bulk_in_(bulk_in), bulk_out_(bulk_out) {}
  // Members are destroyed after this body, so device_ still holds the handle open for the release.
  ~ClaimedInterface() override { libusb_release_interface(device_->handle, interface_); }

  Status write(std::string_view piece, std::chrono::nanoseconds timeout) override {
    std::lock_guard lock(out_lock_);
    // libusb takes a non-const buffer for both directions but only reads from it in an OUT
    // transfer, so the const_cast changes nothing.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(piece.data()));
    std::size_t sent = 0;
    // A transfer may move only part of the data: if 20000 of 32768 bytes went out, the next round
    // sends the other 12768, with the full time-out again.
    while (sent < piece.size()) {
      int transferred = 0;
      const int code = libusb_bulk_transfer(device_->handle, bulk_out_, data + sent, static_cast<int>(piece.size() - sent),
                                            &transferred, timeout_ms(timeout));
      if (code != 0) return fail(usb_transfer_error(code));
      // Success without any bytes moved would keep this loop running for ever, so it counts as an
      // I/O error.
      if (transferred <= 0) return fail("err.usb_io:" + library_text(LIBUSB_ERROR_IO));
      sent += static_cast<std::size_t>(transferred);
    }
    return {};
  }

  Result<std::size_t> read(std::span<char> into, std::chrono::nanoseconds timeout) override {
    std::lock_guard lock(in_lock_);
    int transferred = 0;
    const int code = libusb_bulk_transfer(device_->handle, bulk_in_, reinterpret_cast<unsigned char*>(into.data()),
                                          static_cast<int>(into.size()), &transferred, timeout_ms(timeout));
    if (code != 0) return fail(usb_transfer_error(code));
    return static_cast<std::size_t>(transferred);
  }

 private:
  std::shared_ptr<OpenedDevice> device_;
  int interface_;
  unsigned char bulk_in_;
  unsigned char bulk_out_;
  std::mutex in_lock_;
  std::mutex out_lock_;
};

// Full endpoint addresses with the direction bit, as libusb_bulk_transfer expects them: 0x81 is
// endpoint 1 IN, 0x01 endpoint 1 OUT.
struct BulkPair {
  unsigned char in = 0;
  unsigned char out = 0;
};

// The first bulk IN and the first bulk OUT endpoint of interface n, alternate setting 0.
std::optional<BulkPair> find_bulk_pair(const libusb_config_descriptor& config, int n) {
  for (int i = 0; i < config.bNumInterfaces; ++i) {
    const libusb_interface& interface = config.interface[i];
    for (int a = 0; a < interface.num_altsetting; ++a) {
      const libusb_interface_descriptor& setting = interface.altsetting[a];
      // Matches the number in the descriptor, not the array position, since interface numbers need
      // not follow the order of the array.
      if (setting.bInterfaceNumber != n || setting.bAlternateSetting != 0) continue;
      std::optional<unsigned char> in, out;
      for (int e = 0; e < setting.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
        // The low two bits of bmAttributes hold the transfer type, so the others are masked off.
        if ((endpoint.bmAttributes & 3) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        if (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
          if (!in) in = endpoint.bEndpointAddress;
        } else if (!out) {
          out = endpoint.bEndpointAddress;
        }
      }
      // With one direction missing, the interface could not carry both a request and its reply.
      if (!in || !out) return std::nullopt;
      return BulkPair{*in, *out};
    }
  }
  return std::nullopt;
}

// The true flag makes usb_open_device_with report this text as it is, without weighing it against
// a still-image error.
WinUsbOutcome final_error(std::string text) { return WinUsbOutcome{std::nullopt, std::move(text), true}; }

}  // namespace

// Finds the device by its ids, opens it, reads the descriptor of its active configuration and then
// tries the interfaces, each step needing the one before. Errors up to the descriptor are final;
// after that a failed interface only replaces last_usb_error. The device list, the extra device
// reference and the descriptor have no owning object, so each return must come after the release
// of those held at that point.
WinUsbOutcome open_winusb(std::uint16_t product_id) {
  auto device = std::make_shared<OpenedDevice>();
  if (libusb_init(&device->context) != 0) {
    // Null keeps the destructor from shutting down a context that was never set up; the handle is
    // cleared below for the same reason.
    device->context = nullptr;
    return final_error("err.usb_not_found");
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(device->context, &list);
  libusb_device* found = nullptr;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
    if (descriptor.idVendor == HP_VENDOR_ID && descriptor.idProduct == product_id) {
      found = list[i];
      break;
    }
  }
  if (!found) {
    // A negative count is an error code, and then there is no list to free.
    if (count >= 0) libusb_free_device_list(list, 1);
    return final_error("err.usb_not_found");
  }
  const int opened = libusb_open(found, &device->handle);
  libusb_device* usb_device = found;
  // Freeing the list drops its reference to each device, so the found one gets its own first; the
  // descriptor calls below still need it.
  libusb_ref_device(usb_device);
  libusb_free_device_list(list, 1);
  if (opened != 0) {
    device->handle = nullptr;
    libusb_unref_device(usb_device);
    return final_error("err.usb_open:" + library_text(opened));
  }

  int active = 0;
  libusb_config_descriptor* config = nullptr;
  int config_error = libusb_get_configuration(device->handle, &active);
  if (config_error == 0) {
    libusb_device_descriptor descriptor;
    config_error = libusb_get_device_descriptor(usb_device, &descriptor);
    // The active configuration is known by its value, not by its index, so the candidates are read
    // one by one and compared. One that cannot be read is passed over, and those that do not match
    // are freed at once.
    for (std::uint8_t i = 0; config_error == 0 && i < descriptor.bNumConfigurations && !config; ++i) {
      libusb_config_descriptor* candidate = nullptr;
      if (libusb_get_config_descriptor(usb_device, i, &candidate) != 0) continue;
      if (candidate->bConfigurationValue == active) config = candidate;
      else libusb_free_config_descriptor(candidate);
    }
    if (config_error == 0 && !config) config_error = LIBUSB_ERROR_NOT_FOUND;
  }
  libusb_unref_device(usb_device);
  if (config_error != 0) return final_error("err.usb_open:" + library_text(config_error));

  std::string last_usb_error = "err.usb_no_interface";
  for (std::uint8_t n : USB_INTERFACE_ORDER) {
    const auto pair = find_bulk_pair(*config, n);
    // An interface without the pair leaves last_usb_error alone, so a claim or probe error from an
    // earlier one is kept.
    if (!pair) continue;
    const int claimed = libusb_claim_interface(device->handle, n);
    if (claimed != 0) {
      last_usb_error = "err.usb_claim:" + library_text(claimed);
      continue;
    }
    // From here the channel owns the claim: if the probe fails, the transport is destroyed and the
    // interface released before the next one is claimed. The endpoint addresses are copied, so the
    // channel does not need config afterwards.
    auto channel = std::make_unique<ClaimedInterface>(device, n, pair->in, pair->out);
    auto probed = usb_probe_status(UsbTransport(UsbTransport::Kind::WinUsb, std::move(channel)));
    if (probed) {
      libusb_free_config_descriptor(config);
      return WinUsbOutcome{std::move(*probed), {}, false};
    }
    last_usb_error = probed.error();
  }
  libusb_free_config_descriptor(config);
  return WinUsbOutcome{std::nullopt, std::move(last_usb_error), false};
}

}  // namespace vb
