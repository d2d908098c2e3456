#include "output/page_pipeline.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace vb {
namespace {

// What the workers and the writer share. Slot i % window belongs to page i
// from its claim until the writer has taken it.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;   // the next page to claim
  std::size_t taken = 0;  // pages the writer is done with
  bool stop = false;
  std::vector<std::optional<Status>> done;  // a page's outcome, by slot
};

Status guarded(const std::function<Status(std::size_t)>& work, std::size_t i) {
  try {
    return work(i);
  } catch (const std::exception& error) {
    return fail(std::string("page preparation failed: ") + error.what());
  } catch (...) {
    return fail("page preparation failed");
  }
}

void work_pages(Shared& shared, std::size_t count, std::size_t window,
                const std::function<Status(std::size_t)>& prepare) {
  std::unique_lock lock(shared.mutex);
  for (;;) {
    shared.changed.wait(lock, [&] { return shared.stop || shared.next >= count || shared.next < shared.taken + window; });
    if (shared.stop || shared.next >= count) return;
    const std::size_t i = shared.next++;
    lock.unlock();
    Status outcome = guarded(prepare, i);
    lock.lock();
    shared.done[i % window] = std::move(outcome);
    shared.changed.notify_all();
  }
}

// Page buffers are megabytes each and are freed on another thread than the
// one that made them. glibc's sliding threshold soon serves such sizes from
// its per-thread heaps, which then keep growing with the page count; a fixed
// threshold maps each one on its own and gives it back when it is freed.
void map_page_buffers_alone() {
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

}  // namespace

std::size_t preparation_threads(std::size_t threads) {
  if (threads > 0) return threads;
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

std::size_t workers_for_rasters(std::size_t threads, std::uint64_t raster_bytes) {
  const std::size_t cores = preparation_threads(threads);
  if (threads > 0 || raster_bytes == 0) return cores;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return cores;
  const std::uint64_t budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 8;
  return std::clamp<std::uint64_t>(budget / raster_bytes, 1, cores);
}

std::size_t page_window(std::size_t workers) { return workers + 2; }

Status run_in_page_order(std::size_t count, std::size_t threads, const std::function<Status(std::size_t)>& prepare,
                         const std::function<Status(std::size_t)>& take) {
  map_page_buffers_alone();
  const std::size_t workers = std::min(preparation_threads(threads), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      VB_TRY(guarded(prepare, i));
      VB_TRY(guarded(take, i));
    }
    return {};
  }
  const std::size_t window = page_window(preparation_threads(threads));
  Shared shared;
  shared.done.resize(window);
  Status outcome;
  {
    // Joined before `shared` goes: no worker outlives what it touches.
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w)
      pool.emplace_back([&] { work_pages(shared, count, window, prepare); });
    for (std::size_t i = 0; i < count && outcome; ++i) {
      std::unique_lock lock(shared.mutex);
      shared.changed.wait(lock, [&] { return shared.done[i % window].has_value(); });
      Status prepared = std::move(*shared.done[i % window]);
      lock.unlock();
      outcome = prepared ? guarded(take, i) : std::move(prepared);
      lock.lock();
      shared.done[i % window].reset();
      shared.taken = i + 1;
      if (!outcome) shared.stop = true;
      shared.changed.notify_all();
    }
    // A run that ended early must not leave workers waiting for room.
    std::lock_guard lock(shared.mutex);
    shared.stop = true;
    shared.changed.notify_all();
  }
  return outcome;
}

}  // namespace vb
