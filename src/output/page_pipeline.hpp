#pragma once
// The pages of one output file prepared on several threads ahead of the one
// writer, which takes them strictly in page order: the bytes do not depend on
// the thread count, and only a few pages are held at any time, so memory stays
// flat however long the document.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/result.hpp"

namespace vb {

// The worker count for a `threads` setting: 0 means one per core.
std::size_t preparation_threads(std::size_t threads);

// The worker count for pages whose preparation holds `raster_bytes` of image
// data each (0: the stored bytes go out as they are). With `threads` 0 the
// workers are one per core, but only as many as an eighth of the machine's
// memory holds at once, and at least one: an edited A4 colour page at 300 dpi
// holds about 52 MB, and many cores must not make a save use gigabytes. An
// explicit count is kept as given.
std::size_t workers_for_rasters(std::size_t threads, std::uint64_t raster_bytes);

// How many pages may be prepared and not yet taken with `workers` workers:
// one each and two more, so the writer rarely waits and no worker waits long.
std::size_t page_window(std::size_t workers);

// Runs prepare(i) for every i below `count` on `threads` workers (0: one per
// core; 1: on the calling thread alone, no thread is started) and take(i) on
// the calling thread for i = 0, 1, 2, ... as each is ready. At most
// page_window pages are prepared and not yet taken. The first failure in page
// order ends the run: it is returned and nothing after it is taken, so a
// failure reads as it would one page after the other.
Status run_in_page_order(std::size_t count, std::size_t threads, const std::function<Status(std::size_t)>& prepare,
                         const std::function<Status(std::size_t)>& take);

// The same with typed results: prepare(i) gives page i's Result<Prepared>,
// take(i, prepared) receives it; a result lives only between the two.
template <class Prepared, class Prepare, class Take>
Status prepare_in_page_order(std::size_t count, std::size_t threads, Prepare&& prepare, Take&& take) {
  // One slot per page in flight; a slot is reused only after its page was taken.
  const std::size_t workers = preparation_threads(threads);
  std::vector<std::optional<Prepared>> slots(page_window(workers));
  return run_in_page_order(
      count, workers,
      [&](std::size_t i) -> Status {
        slots[i % slots.size()] = VB_TRY(prepare(i));
        return {};
      },
      [&](std::size_t i) -> Status {
        std::optional<Prepared>& slot = slots[i % slots.size()];
        Prepared prepared = std::move(*slot);
        slot.reset();
        return take(i, std::move(prepared));
      });
}

}  // namespace vb
