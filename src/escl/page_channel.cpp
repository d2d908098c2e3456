#include "escl/page_channel.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/io_error.hpp"

namespace vb {

namespace detail {
struct PageQueue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::string> documents;
  bool sender_open = true;
  bool receiver_open = true;
};
}  // namespace detail

PageSender& PageSender::operator=(PageSender&& other) noexcept {
  if (this != &other) {
    close();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

Status PageSender::send(std::string document) {
  if (!queue_) return fail(channel_closed_text());
  {
    std::lock_guard lock(queue_->mutex);
    if (!queue_->receiver_open) return fail(channel_closed_text());
    queue_->documents.push_back(std::move(document));
  }
  queue_->arrived.notify_one();
  return {};
}

void PageSender::close() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->sender_open = false;
  }
  queue_->arrived.notify_all();
  queue_.reset();
}

PageReceiver& PageReceiver::operator=(PageReceiver&& other) noexcept {
  if (this != &other) {
    close();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

std::optional<std::string> PageReceiver::receive() {
  if (!queue_) return std::nullopt;
  std::unique_lock lock(queue_->mutex);
  queue_->arrived.wait(lock, [&] { return !queue_->documents.empty() || !queue_->sender_open; });
  if (queue_->documents.empty()) return std::nullopt;
  std::string document = std::move(queue_->documents.front());
  queue_->documents.pop_front();
  return document;
}

void PageReceiver::close() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_open = false;
    queue_->documents.clear();
  }
  queue_.reset();
}

std::pair<PageSender, PageReceiver> make_page_channel() {
  auto queue = std::make_shared<detail::PageQueue>();
  return {PageSender(queue), PageReceiver(queue)};
}

}  // namespace vb
