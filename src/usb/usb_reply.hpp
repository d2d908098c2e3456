#pragma once
// Reads one HTTP/1.1 reply from the bytes a scanner sends over its USB pipe,
// as they arrive. Sizes stated by the device are bounded, so a broken or
// hostile device cannot make the program allocate without limit or wait on a
// body that can never fit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "usb/escl_response.hpp"

namespace vb {

// Largest reply body accepted from a device (a 600 dpi colour page is far below).
inline constexpr std::uint64_t USB_REPLY_LIMIT = 512ull << 20;
// Largest header block or chunk-size line; a device that never ends its header
// is refused instead of filling memory.
inline constexpr std::size_t USB_HEADER_LIMIT = 1u << 20;

class UsbReplyParser {
 public:
  explicit UsbReplyParser(std::uint64_t body_limit = USB_REPLY_LIMIT) : body_limit_(body_limit) {}

  // Takes the next bytes; answers true once the reply is complete (later bytes
  // are ignored), false while more are needed, or "err.usb_http".
  Result<bool> feed(std::string_view bytes);
  bool complete() const { return state_ == State::done; }
  // The reply, once complete.
  EsclResponse take() { return std::move(reply_); }

 private:
  enum class State { header, chunk_size, chunk_data, trailer, fixed, done };
  Result<bool> advance();
  Status read_header(std::string_view block);

  std::uint64_t body_limit_;
  State state_ = State::header;
  std::string pending_;         // received bytes not yet consumed
  std::size_t scanned_ = 0;     // bytes of pending_ already searched for the delimiter
  std::uint64_t remaining_ = 0; // body bytes still wanted (fixed length or current chunk)
  bool chunked_ = false;
  std::optional<std::uint64_t> content_length_;
  EsclResponse reply_;
};

}  // namespace vb
