// libFuzzer target: any bytes as a device's reply, fed in pieces whose sizes
// come from the input. Fed whole or in pieces, the parser must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "usb/usb_reply.hpp"

namespace {

struct Outcome {
  bool failed = false;
  bool complete = false;
  vb::EsclResponse reply;
};

Outcome run(std::string_view bytes, std::size_t step) {
  vb::UsbReplyParser parser(1 << 20);
  Outcome outcome;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const auto fed = parser.feed(bytes.substr(at, step));
    if (!fed) {
      outcome.failed = true;
      return outcome;
    }
    if (*fed) {
      outcome.complete = true;
      outcome.reply = parser.take();
      return outcome;
    }
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome whole = run(bytes, bytes.size() + 1);
  const Outcome pieces = run(bytes, step);
  if (whole.failed != pieces.failed || whole.complete != pieces.complete) std::abort();
  if (whole.complete && (whole.reply.status != pieces.reply.status || whole.reply.body != pieces.reply.body ||
                         whole.reply.location != pieces.reply.location)) {
    std::abort();
  }
  if (whole.reply.body.size() > (1u << 20)) std::abort();
  return 0;
}
