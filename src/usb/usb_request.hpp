#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vb {

// Scanners take requests in pieces of at most this many bytes and are read in
// requests of USB_READ_SIZE bytes.
inline constexpr std::size_t USB_WRITE_PIECE = 32768;
inline constexpr std::size_t USB_READ_SIZE = 65536;

// The HTTP/1.1 request bytes of one exchange; the USB pipe always names
// "localhost", and a body is always XML.
std::string usb_request_bytes(std::string_view method, std::string_view target,
                              std::optional<std::string_view> body);

}  // namespace vb
