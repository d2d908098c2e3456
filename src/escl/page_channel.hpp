#pragma once
// The first-in-first-out channel between a scan's producer thread (the
// scanner conversation) and the thread that processes the pages. It holds a
// few pages: a feeder that delivers faster than pages are processed would
// otherwise grow memory without limit, so a send waits while the channel is
// full. Sending fails once the receiving side has gone, which is how a failing
// page processor stops the scanner conversation (a waiting send included).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/result.hpp"

namespace vb {

namespace detail {
struct PageQueue;
}

// How much the channel holds before a send waits. A single document larger
// than `bytes` still passes, alone.
struct PageChannelLimits {
  std::size_t pages = 4;
  std::size_t bytes = std::size_t{256} << 20;
};

class PageSender {
 public:
  PageSender() = default;
  explicit PageSender(std::shared_ptr<detail::PageQueue> queue) : queue_(std::move(queue)) {}
  PageSender(PageSender&&) noexcept = default;
  PageSender& operator=(PageSender&& other) noexcept;
  PageSender(const PageSender&) = delete;
  PageSender& operator=(const PageSender&) = delete;
  ~PageSender() { close(); }

  // Waits while the channel is full; "sending on a closed channel" once the
  // receiver is gone.
  Status send(std::string document);
  // The receiver sees the end after every buffer already sent.
  void close();

 private:
  std::shared_ptr<detail::PageQueue> queue_;
};

class PageReceiver {
 public:
  PageReceiver() = default;
  explicit PageReceiver(std::shared_ptr<detail::PageQueue> queue) : queue_(std::move(queue)) {}
  PageReceiver(PageReceiver&&) noexcept = default;
  PageReceiver& operator=(PageReceiver&& other) noexcept;
  PageReceiver(const PageReceiver&) = delete;
  PageReceiver& operator=(const PageReceiver&) = delete;
  ~PageReceiver() { close(); }

  // The next buffer in sending order, waiting for it; none once the channel
  // is empty and the sender has closed it.
  std::optional<std::string> receive();
  // Later sends fail; buffers still queued are dropped.
  void close();

 private:
  std::shared_ptr<detail::PageQueue> queue_;
};

std::pair<PageSender, PageReceiver> make_page_channel(PageChannelLimits limits = {});

}  // namespace vb
