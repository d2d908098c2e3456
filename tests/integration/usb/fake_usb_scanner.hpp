/*
 * Stands in for a scanner on the USB bus. The constructor describes the device to a umockdev
 * testbed and attaches a handler to its node, so libusb's ioctls arrive in handle() through
 * on_ioctl(). A bulk OUT URB adds bytes to its interface's request; serve() records each complete
 * HTTP request and queues a reply. A bulk IN URB waits until a reap finds reply bytes for it, and
 * finished URBs leave through done_, one per reap. One mutex guards this state, because tests read
 * and change it while requests are handled. Settings and answers must be in place before the
 * exchange they should affect.
 */
#pragma once
// A USB scanner for umockdev: its descriptors in sysfs and a handler of the
// usbfs requests libusb makes (claims, bulk URBs), answering eSCL requests
// written to either interface. Written from the Linux usbfs interface.
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeUsbScanner {
 public:
  struct Interface {
    int claim_errno = 0;  // e.g. EBUSY: another program holds it
    bool silent = false;  // takes requests, never answers
    std::string request;  // bytes written so far
    std::string reply;    // bytes waiting to be read
  };

  FakeUsbScanner(std::uint16_t product_id, std::string product_name) : product_id_(product_id), name_(std::move(product_name)) {
    testbed_ = umockdev_testbed_new();
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&FakeUsbScanner::on_ioctl), this);
    // This node path must agree with the N: and DEVNAME entries below, otherwise libusb opens a
    // device that has no handler.
    umockdev_testbed_attach_ioctl(testbed_, "/dev/bus/usb/001/002", handler_, nullptr);
    // In umockdev's format P is the sysfs path, N the node, E a udev property, A a text attribute
    // and H a binary attribute in hex. The doubled backslash leaves a literal \n in the text,
    // which umockdev turns into the newline that ends a sysfs value.
    const std::string description =
        "P: /devices/pci0000:00/usb1/1-1\n"
        "N: bus/usb/001/002\n"
        "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=002\n"
        "E: DEVNAME=/dev/bus/usb/001/002\n"
        "A: busnum=1\\n\nA: devnum=2\\n\nA: speed=480\\n\nA: bConfigurationValue=1\\n\n"
        "A: idVendor=03f0\\n\nA: idProduct=" + hex4(product_id) + "\\n\nA: product=" + name_ + "\\n\n"
        "H: descriptors=" + descriptors() + "\n";
    GError* error = nullptr;
    umockdev_testbed_add_from_string(testbed_, description.c_str(), &error);
    if (error) {
      std::fprintf(stderr, "umockdev: %s\n", error->message);
      g_error_free(error);
    }
  }
  ~FakeUsbScanner() {
    g_object_unref(handler_);
    g_object_unref(testbed_);
  }
  // The signal connection keeps this object's address and the destructor drops its references, so
  // a copy would release them twice.
  FakeUsbScanner(const FakeUsbScanner&) = delete;
  FakeUsbScanner& operator=(const FakeUsbScanner&) = delete;

  // Replaces the whole entry, so request and reply bytes still buffered for that interface are
  // dropped too.
  void set(int number, const Interface& settings) {
    std::lock_guard guard(lock_);
    interfaces_[number] = settings;
  }
  // Lists claims in the order they were tried, failed ones included.
  std::vector<int> claims() {
    std::lock_guard guard(lock_);
    return claims_;
  }
  std::vector<std::string> requests() {
    std::lock_guard guard(lock_);
    return requests_;
  }
  // Answers for request targets; the default answers the status probe.
  void answer(const std::string& target, std::string reply) {
    // The reply is sent as it stands, so it must be a whole HTTP response with its status line and
    // headers.
    std::lock_guard guard(lock_);
    answers_[target] = std::move(reply);
  }

 private:
  static std::string hex4(std::uint16_t v) {
    char t[5];
    std::snprintf(t, sizeof t, "%04x", v);
    return t;
  }
  std::string descriptors() const {
    // Device descriptor, then one configuration with interface 0 (vendor
    // class, bulk 0x81/0x02) and interface 1 (IPP over USB, bulk 0x83/0x04).
    char device[64];
    // USB stores the product id low byte first: 0x5A05 becomes "055a".
    std::snprintf(device, sizeof device, "1201000200000040f003%02x%02x0001010203" "01", product_id_ & 0xFF, product_id_ >> 8);
    // The configuration's total length, 3700, is 0x0037 = 55 bytes: 9 for itself and 9 + 7 + 7 for
    // each interface. It must change with any descriptor added here.
    return std::string(device) +
           "09023700020100c001"
           "0904000002ff000000" "0705810200020007050202000200"
           "090401000207010400" "0705830200020007050402000200";
  }
  // The mask drops the direction bit: 0x81 and 0x02 give 1 and 2, interface 0; 0x83 and 0x04 give
  // 3 and 4, interface 1.
  static int interface_of(unsigned char endpoint) { return (endpoint & 0x0F) <= 2 ? 0 : 1; }

  // Completes a full request written to an interface with its answer.
  void serve(Interface& interface) {
    const auto end = interface.request.find("\r\n\r\n");
    if (end == std::string::npos) return;
    std::size_t length = 0;
    const auto at = interface.request.find("Content-Length: ");
    // The length counts only when it stands before the blank line, so body text cannot pass for a
    // header. 16 is the length of "Content-Length: ".
    if (at != std::string::npos && at < end) length = std::stoul(interface.request.substr(at + 16));
    // The body may come in later URBs; the bytes stay buffered until all of it is there.
    if (interface.request.size() < end + 4 + length) return;
    const std::string line = interface.request.substr(0, interface.request.find("\r\n"));
    requests_.push_back(interface.request.substr(0, end + 4 + length));
    interface.request.erase(0, end + 4 + length);
    // Checked after recording, so requests() also shows what a silent interface was asked.
    if (interface.silent) return;
    // Takes what lies between the first and last space: "GET /eSCL/ScannerStatus HTTP/1.1" gives
    // "/eSCL/ScannerStatus".
    const std::string target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    const auto known = answers_.find(target);
    interface.reply += known != answers_.end() ? known->second
                                               : "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 9\r\n\r\n<Status/>";
  }

  void complete(UMockdevIoctlClient* client, int result, int error) { umockdev_ioctl_client_complete(client, result, error); }

  // TRUE means the request was completed, which each such path does once; FALSE leaves it
  // unhandled.
  gboolean handle(UMockdevIoctlClient* client) {
    std::lock_guard guard(lock_);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
        *reinterpret_cast<std::uint32_t*>(caps->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                         USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        umockdev_ioctl_data_unref(caps);
        complete(client, 0, 0);
        return TRUE;
      }
      case USBDEVFS_CLAIMINTERFACE: {
        UMockdevIoctlData* number = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
        const int n = static_cast<int>(*reinterpret_cast<unsigned int*>(number->data));
        umockdev_ioctl_data_unref(number);
        // Recorded before the outcome is known, so a refused claim counts as an attempt.
        claims_.push_back(n);
        // An interface no test has set is created here with defaults: it can be claimed and it
        // answers.
        const int failure = interfaces_[n].claim_errno;
        complete(client, failure ? -1 : 0, failure);
        return TRUE;
      }
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESET:
      case USBDEVFS_RESETEP:
        complete(client, 0, 0);
        return TRUE;
      case USBDEVFS_SUBMITURB: {
        // This reference outlives the call: it moves to pending_in_ or done_ and is released when
        // the URB is reaped.
        UMockdevIoctlData* urb_data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
        if (urb->type != USBDEVFS_URB_TYPE_BULK) {
          umockdev_ioctl_data_unref(urb_data);
          complete(client, -1, EINVAL);
          return TRUE;
        }
        UMockdevIoctlData* buffer =
            umockdev_ioctl_data_resolve(urb_data, G_STRUCT_OFFSET(usbdevfs_urb, buffer), urb->buffer_length, nullptr);
        Interface& interface = interfaces_[interface_of(urb->endpoint)];
        // Bit 7 of the endpoint marks a read. Its buffer stays referenced until a reap fills it or
        // a discard cancels it.
        if (urb->endpoint & 0x80) {
          pending_in_.push_back({urb_data, buffer});
        } else {
          interface.request.append(reinterpret_cast<const char*>(buffer->data), urb->buffer_length);
          urb->actual_length = urb->buffer_length;
          urb->status = 0;
          umockdev_ioctl_data_unref(buffer);
          done_.push_back(urb_data);
          serve(interface);
        }
        complete(client, 0, 0);
        return TRUE;
      }
      case USBDEVFS_DISCARDURB: {
        // The argument is the URB's address in the client, so it is matched against client_addr
        // and not against the local copy.
        const auto address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
        for (auto it = pending_in_.begin(); it != pending_in_.end(); ++it) {
          if (it->urb->client_addr != address) continue;
          // The kernel's status for a cancelled URB. The client must still reap it, hence the move
          // to done_.
          reinterpret_cast<usbdevfs_urb*>(it->urb->data)->status = -ENOENT;
          umockdev_ioctl_data_unref(it->buffer);
          done_.push_back(it->urb);
          pending_in_.erase(it);
          complete(client, 0, 0);
          return TRUE;
        }
        complete(client, -1, EINVAL);
        return TRUE;
      }
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY: {
        // Reads take what the interface has ready.
        for (auto it = pending_in_.begin(); it != pending_in_.end(); ++it) {
          auto* urb = reinterpret_cast<usbdevfs_urb*>(it->urb->data);
          Interface& interface = interfaces_[interface_of(urb->endpoint)];
          // Skipping instead of stopping lets a read on one interface finish while an earlier one
          // on the other still waits.
          if (interface.reply.empty()) continue;
          // A reply larger than the buffer is spread over several reads: 1000 bytes into 512-byte
          // buffers give 512, then 488.
          const std::size_t n = std::min<std::size_t>(interface.reply.size(), static_cast<std::size_t>(urb->buffer_length));
          std::memcpy(it->buffer->data, interface.reply.data(), n);
          interface.reply.erase(0, n);
          urb->actual_length = static_cast<int>(n);
          urb->status = 0;
          umockdev_ioctl_data_unref(it->buffer);
          done_.push_back(it->urb);
          pending_in_.erase(it);
          break;
        }
        // Neither reap request blocks here; with nothing finished the client gets EAGAIN and has
        // to ask again.
        if (done_.empty()) {
          complete(client, -1, EAGAIN);
          return TRUE;
        }
        UMockdevIoctlData* urb = done_.front();
        done_.pop_front();
        UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
        // Hands the client its own URB address back, by which it recognises the transfer.
        umockdev_ioctl_data_set_ptr(pointer, 0, urb);
        umockdev_ioctl_data_unref(pointer);
        umockdev_ioctl_data_unref(urb);
        complete(client, 0, 0);
        return TRUE;
      }
      default:
        return FALSE;
    }
  }

  static gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<FakeUsbScanner*>(self)->handle(client);
  }

  struct PendingIn {
    UMockdevIoctlData* urb;
    UMockdevIoctlData* buffer;
  };

  std::uint16_t product_id_;
  std::string name_;
  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  std::mutex lock_;
  std::map<int, Interface> interfaces_;
  std::map<std::string, std::string> answers_;
  std::vector<int> claims_;
  std::vector<std::string> requests_;
  std::vector<PendingIn> pending_in_;
  std::deque<UMockdevIoctlData*> done_;
};
