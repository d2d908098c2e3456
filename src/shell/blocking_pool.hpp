#pragma once
// The threads on which slow commands do their blocking work. A job starts at
// once: an idle thread takes it, or a new thread is started for it, up to a
// generous bound beyond which jobs wait their turn. Threads stay for reuse.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace vb {

class BlockingPool {
 public:
  struct Task {
    std::uint64_t number = 0;
    std::function<void()> run;     // never throws (run_blocking guards the job)
    std::function<void()> cancel;  // answers a task that will never run
  };

  explicit BlockingPool(std::size_t max_threads = 512);
  // Answers the queued tasks as cancelled and waits for the running ones.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(Task task);
  // Waits until no task is queued or running.
  void wait_idle();
  std::size_t thread_count() const;

 private:
  void worker();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable idle_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_threads_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

// The process-wide number of the next job; unique for the life of the process.
std::uint64_t next_task_number();

// Runs `job` once on the pool and hands its result to `done`, on the pool's
// thread. An exception escaping the job becomes the join-failure text
// ("task N panicked with message \"…\""); `done` is called exactly once.
using JobResult = Result<nlohmann::ordered_json>;  // keeps the key order of answers
std::uint64_t run_blocking(BlockingPool& pool, std::function<JobResult()> job,
                           std::function<void(JobResult)> done);

}  // namespace vb
