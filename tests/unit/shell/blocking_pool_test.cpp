/*
 * Checks the pool behind slow commands and the texts given for jobs that fail. run_blocking takes
 * a job and an answer callback and returns a task number, which reappears in the cancellation
 * text. Latches and promises fix the order of events, so the cases do not depend on sleeping.
 */
#include "shell/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "shell/join_failure.hpp"

namespace vb {
namespace {

TEST(BlockingPool, StartedJobsRunSideBySide) {
  // Every job waits until all have started: this only ends when the pool runs
  // them at the same time rather than one after the other.
  constexpr int jobs = 8;
  // Without an argument the pool may grow as far as these eight jobs need; a smaller limit would
  // leave every started job waiting at the latch.
  BlockingPool pool;
  std::latch all_started(jobs);
  std::atomic<int> answered{0};
  std::promise<void> done;
  for (int i = 0; i < jobs; ++i) {
    run_blocking(
        pool,
        [&]() -> JobResult {
          all_started.arrive_and_wait();
          return Json(1);
        },
        [&](JobResult result) {
          EXPECT_TRUE(result);
          // The atomic counter gives each answer its own number, so just one callback sets the
          // promise; setting it twice would throw.
          if (++answered == jobs) done.set_value();
        });
  }
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  pool.wait_idle();
  EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(jobs));
}

TEST(BlockingPool, QueuedJobsAreAnsweredAsCancelledAtShutDown) {
  // These outlive the inner block because the callbacks still use them while the pool is being
  // destroyed.
  std::vector<std::string> answers;
  std::mutex mutex;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::uint64_t queued = 0;
  {
    BlockingPool pool(1);
    std::latch running(1);
    run_blocking(pool, [released, &running]() -> JobResult {
                   running.count_down();
                   released.wait();
                   return Json("ran");
                 },
                 [&](JobResult result) {
                   std::lock_guard lock(mutex);
                   answers.push_back(result ? result->dump() : result.error());
                 });
    // With its one thread busy the pool queues this job; the shut-down answers
    // it, and only that answer lets the running job end.
    queued = run_blocking(pool, []() -> JobResult { return Json("never"); }, [&](JobResult result) {
      {
        std::lock_guard lock(mutex);
        answers.push_back(result ? result->dump() : result.error());
      }
      // Set after the answer is stored, so the cancellation always stands before "ran" in the
      // list.
      release.set_value();
    });
    EXPECT_EQ(pool.thread_count(), 1u);
    // The first job has to be running before the block ends, or the shut-down could find it still
    // queued and cancel it as well.
    running.wait();
  }
  // The inner quotes belong to the JSON dump of the string.
  EXPECT_EQ(answers, (std::vector<std::string>{cancelled_text(queued), "\"ran\""}));
}

TEST(JoinFailure, MessagesAreEscapedInsideTheQuotes) {
  struct Case {
    std::string_view message;
    std::string_view text;
  };
  static constexpr Case cases[] = {
      {"boom", R"(task 7 panicked with message "boom")"},
      {"a \"b\" \\c", R"(task 7 panicked with message "a \"b\" \\c")"},
      {"line\nnext\ttab\r", R"(task 7 panicked with message "line\nnext\ttab\r")"},
      {std::string_view("\x01\x1b\x7f", 3), R"(task 7 panicked with message "\u{1}\u{1b}\u{7f}")"},
      {"Größe", R"(task 7 panicked with message "Größe")"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_text(7, c.message), c.text);
  // Without a message the text ends after "panicked".
  EXPECT_EQ(panic_text(12), "task 12 panicked");
  EXPECT_EQ(cancelled_text(3), "task 3 was cancelled");
}

}  // namespace
}  // namespace vb
