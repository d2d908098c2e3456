/*
 * Runs queued tasks on reusable threads, with one mutex guarding the queue, the counters and the
 * stop flag. submit queues a task and wakes or starts a worker; run_blocking wraps a job so that
 * its result, exception or cancellation reaches one callback. Callbacks run with the mutex
 * released, so they may submit again.
 */
#include "shell/blocking_pool.hpp"

#include <atomic>
#include <exception>
#include <memory>

#include "shell/join_failure.hpp"

namespace vb {

// With a limit of 0 no worker could ever start and tasks would wait forever.
BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  std::deque<Task> abandoned;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Emptying the queue under the lock lets workers leave once their current task ends.
    abandoned.swap(queue_);
  }
  work_ready_.notify_all();
  for (Task& task : abandoned) {
    if (task.cancel) task.cancel();
  }
  for (std::thread& thread : threads_) thread.join();
}

void BlockingPool::submit(Task task) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    if (task.cancel) task.cancel();
    return;
  }
  queue_.push_back(std::move(task));
  // A woken thread counts as idle until it holds the lock, so the queue length matters: with one
  // idle thread, a second quick submit sees 2 queued and starts another thread.
  if (idle_threads_ >= queue_.size()) {
    work_ready_.notify_one();
    return;
  }
  if (threads_.size() < max_threads_) {
    threads_.emplace_back([this] { worker(); });
  }
}

void BlockingPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_threads_;
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_threads_;
    if (queue_.empty()) return;  // stopping, nothing left to do
    Task task = std::move(queue_.front());
    queue_.pop_front();
    // Raised under the same lock as the pop, so wait_idle cannot see a taken task as finished.
    ++running_;
    lock.unlock();
    task.run();
    task = {};  // the job's captures go before the pool counts it done
    lock.lock();
    --running_;
    if (running_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

// Must not be called from a task, which would wait for itself.
void BlockingPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && queue_.empty(); });
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

std::uint64_t next_task_number() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t run_blocking(BlockingPool& pool, std::function<JobResult()> job,
                           std::function<void(JobResult)> done) {
  const std::uint64_t number = next_task_number();
  // Shared so that exactly one of run and cancel answers, whichever happens.
  auto answer = std::make_shared<std::function<void(JobResult)>>(std::move(done));
  BlockingPool::Task task;
  task.number = number;
  task.run = [number, job = std::move(job), answer] {
    JobResult result = fail("");
    try {
      result = job();
    } catch (const std::exception& error) {
      result = fail(panic_text(number, error.what()));
    } catch (...) {
      result = fail(panic_text(number));
    }
    // A separate try, so a throwing callback is not mistaken for a failed job and called twice.
    try {
      (*answer)(std::move(result));
    } catch (...) {
      // The answer's own sink failed; nothing is left to tell.
    }
  };
  task.cancel = [number, answer] {
    try {
      (*answer)(fail(cancelled_text(number)));
    } catch (...) {
    }
  };
  // The callback may run before this returns, and on the caller's thread if the pool is stopping.
  pool.submit(std::move(task));
  return number;
}

}  // namespace vb
