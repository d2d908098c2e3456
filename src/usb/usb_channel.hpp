#pragma once
// One opened bulk pipe to a scanner: the still-image device handle or a claimed
// interface with its two bulk endpoints. The HTTP framing above it is the same
// for both, so it only moves bytes.
#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace vb {

class UsbChannel {
 public:
  virtual ~UsbChannel() = default;
  // Writes one piece (at most USB_WRITE_PIECE bytes) completely.
  virtual Status write(std::string_view piece, std::chrono::nanoseconds timeout) = 0;
  // One read of at most into.size() bytes; answers how many arrived.
  virtual Result<std::size_t> read(std::span<char> into, std::chrono::nanoseconds timeout) = 0;
};

}  // namespace vb
