/*
 * Passes documents between two threads through one shared queue, guarded by its mutex. The sender
 * waits on one condition for room and the receiver on the other for a document, and each side
 * wakes its counterpart. Closing either end sets its flag under the lock, so a thread about to
 * wait cannot miss it, and then drops that end's share of the queue.
 */
#include "escl/page_channel.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/io_error.hpp"

namespace vb {

namespace detail {
struct PageQueue {
  explicit PageQueue(PageChannelLimits limits) : limits(limits) {}
  const PageChannelLimits limits;
  std::mutex mutex;
  std::condition_variable arrived;
  std::condition_variable taken;
  std::deque<std::string> documents;
  std::size_t bytes = 0;
  bool sender_open = true;
  bool receiver_open = true;

  // An empty queue takes a document of any size, or an oversized one would wait forever. The size
  // is compared with the limit first so that the unsigned subtraction cannot wrap. With a 256 MiB
  // limit and 200 MiB queued, 56 MiB still fits and 57 MiB waits.
  bool room_for(std::size_t size) const {
    if (documents.empty()) return true;
    return documents.size() < limits.pages && size <= limits.bytes && bytes <= limits.bytes - size;
  }
};
}  // namespace detail

PageSender& PageSender::operator=(PageSender&& other) noexcept {
  if (this != &other) {
    // The channel held until now is closed first, so its receiver is not left waiting for a sender
    // that has gone.
    close();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

Status PageSender::send(std::string document) {
  if (!queue_) return fail(channel_closed_text());
  {
    std::unique_lock lock(queue_->mutex);
    // Read before the move below, which leaves the string's size unspecified.
    const std::size_t size = document.size();
    queue_->taken.wait(lock, [&] { return !queue_->receiver_open || queue_->room_for(size); });
    if (!queue_->receiver_open) return fail(channel_closed_text());
    queue_->documents.push_back(std::move(document));
    queue_->bytes += size;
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
  // Empty after the wait means the sender has closed; documents queued before that are still
  // delivered.
  if (queue_->documents.empty()) return std::nullopt;
  std::string document = std::move(queue_->documents.front());
  queue_->documents.pop_front();
  queue_->bytes -= document.size();
  lock.unlock();
  queue_->taken.notify_one();
  return document;
}

void PageReceiver::close() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_open = false;
    queue_->documents.clear();
    queue_->bytes = 0;
  }
  queue_->taken.notify_all();
  queue_.reset();
}

std::pair<PageSender, PageReceiver> make_page_channel(PageChannelLimits limits) {
  auto queue = std::make_shared<detail::PageQueue>(limits);
  return {PageSender(queue), PageReceiver(queue)};
}

}  // namespace vb
