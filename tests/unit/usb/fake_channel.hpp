#pragma once
// A pipe to a pretend scanner: records every written piece and hands out the
// scripted reply in the given read sizes.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "usb/usb_channel.hpp"

struct FakeChannel final : vb::UsbChannel {
  struct Shared {
    std::vector<std::string> writes;
    std::deque<std::string> reads;  // one entry per read; an empty deque fails the read
    std::string read_error = "err.usb_timeout";
    bool closed = false;
    int read_calls = 0;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  ~FakeChannel() override { shared->closed = true; }
  vb::Status write(std::string_view piece, std::chrono::nanoseconds) override {
    shared->writes.emplace_back(piece);
    return {};
  }
  vb::Result<std::size_t> read(std::span<char> into, std::chrono::nanoseconds) override {
    ++shared->read_calls;
    if (shared->reads.empty()) return vb::fail(shared->read_error);
    std::string& next = shared->reads.front();
    const std::size_t n = std::min(next.size(), into.size());
    std::memcpy(into.data(), next.data(), n);
    next.erase(0, n);
    if (next.empty()) shared->reads.pop_front();
    return n;
  }
};

// A reply cut into reads of `step` bytes.
inline std::deque<std::string> in_reads(const std::string& reply, std::size_t step) {
  std::deque<std::string> reads;
  for (std::size_t i = 0; i < reply.size(); i += step) reads.push_back(reply.substr(i, step));
  return reads;
}
