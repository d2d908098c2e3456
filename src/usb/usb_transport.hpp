#pragma once
// An opened USB scanner that carries eSCL's HTTP messages over its bulk pipe.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "usb/escl_response.hpp"
#include "usb/usb_channel.hpp"

namespace vb {

class UsbTransport {
 public:
  enum class Kind { StillImage, WinUsb };
  UsbTransport(Kind kind, std::unique_ptr<UsbChannel> channel) : kind_(kind), channel_(std::move(channel)) {}
  Kind kind() const { return kind_; }
  UsbChannel& channel() { return *channel_; }

 private:
  Kind kind_;
  std::unique_ptr<UsbChannel> channel_;  // dropping it closes the handle or releases the interface
};

inline constexpr std::chrono::seconds USB_EXCHANGE_TIMEOUT{120};
inline constexpr std::chrono::seconds USB_PROBE_TIMEOUT{5};

// One request and its whole reply. Every reply is read completely before the
// next request, and bytes after its end are dropped.
Result<EsclResponse> usb_http_exchange(UsbTransport& scanner, std::string_view method, std::string_view target,
                                       std::optional<std::string_view> body, std::chrono::nanoseconds timeout);

// Hands back a freshly opened scanner that answers GET /eSCL/ScannerStatus with
// 200; otherwise closes it and answers why.
Result<UsbTransport> usb_probe_status(UsbTransport scanner);

}  // namespace vb
