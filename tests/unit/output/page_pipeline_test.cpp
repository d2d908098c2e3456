#include "output/page_pipeline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Later pages finish first: the writer must still see them in page order.
void uneven_work(std::size_t i) { std::this_thread::sleep_for(std::chrono::microseconds(((i * 7) % 5) * 300)); }

TEST(PagePipeline, PagesAreTakenInOrderWithAFewInFlight) {
  for (std::size_t threads : {1u, 2u, 8u, 0u}) {
    SCOPED_TRACE(threads);
    constexpr std::size_t count = 40;
    std::atomic<std::size_t> prepared{0};
    std::size_t taken = 0;
    std::size_t most_ahead = 0;
    std::vector<std::size_t> order;
    const auto status = vb::prepare_in_page_order<std::string>(
        count, threads,
        [&](std::size_t i) -> vb::Result<std::string> {
          uneven_work(i);
          ++prepared;
          return "page " + std::to_string(i);
        },
        [&](std::size_t i, std::string page) -> vb::Status {
          EXPECT_EQ(page, "page " + std::to_string(i));
          most_ahead = std::max(most_ahead, prepared.load() - taken);
          order.push_back(i);
          ++taken;
          return {};
        });
    ASSERT_TRUE(status) << status.error();
    ASSERT_EQ(order.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
    EXPECT_LE(most_ahead, vb::page_window(vb::preparation_threads(threads)));
  }
}

TEST(PagePipeline, TheFirstFailureInPageOrderEndsTheRun) {
  struct Case {
    const char* name;
    std::size_t failing;   // page that fails
    bool in_take;          // the writer fails instead of the preparation
    bool throws;           // the preparation throws instead of returning an error
    const char* error;
  };
  const Case cases[] = {
      {"preparation", 5, false, false, "bad page 5"},
      {"writer", 3, true, false, "disk full at 3"},
      {"exception", 7, false, true, "page preparation failed: broken 7"},
  };
  for (const Case& c : cases) {
    for (std::size_t threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(threads));
      std::vector<std::size_t> taken;
      const auto status = vb::prepare_in_page_order<std::size_t>(
          30, threads,
          [&](std::size_t i) -> vb::Result<std::size_t> {
            uneven_work(i);
            // A later page failing too must not hide the earlier failure.
            if (!c.in_take && (i == c.failing || i == c.failing + 2)) {
              if (c.throws) throw std::runtime_error("broken " + std::to_string(i));
              return vb::fail("bad page " + std::to_string(i));
            }
            return i;
          },
          [&](std::size_t i, std::size_t page) -> vb::Status {
            if (c.in_take && i == c.failing) return vb::fail("disk full at " + std::to_string(i));
            taken.push_back(page);
            return {};
          });
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), c.error);
      ASSERT_EQ(taken.size(), c.failing);
      for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
    }
  }
}

TEST(PagePipeline, OneThreadMeansTheCallingThreadAlone) {
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  const auto status = vb::prepare_in_page_order<int>(
      5, 1,
      [&](std::size_t) -> vb::Result<int> {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        return 1;
      },
      [&](std::size_t, int) -> vb::Status { return {}; });
  EXPECT_TRUE(status);
  EXPECT_FALSE(elsewhere);
  EXPECT_TRUE(vb::prepare_in_page_order<int>(0, 4, [](std::size_t) -> vb::Result<int> { return 1; },
                                             [](std::size_t, int) -> vb::Status { return vb::fail("never"); }));
}

}  // namespace

namespace {

// Decoded pages get only the workers that an eighth of the memory holds;
// pages sent as stored, and an explicit count, get what they ask.
TEST(PagePipeline, DecodedPagesGetTheWorkersTheMemoryHolds) {
  const std::size_t cores = vb::preparation_threads(0);
  const std::uint64_t memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                               static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  struct Case {
    std::size_t threads;
    std::uint64_t raster_bytes;
    std::size_t workers;
  } cases[] = {
      {0, 0, cores},                                                      // nothing decoded
      {0, 1024, cores},                                                   // small rasters: every core
      {0, memory, 1},                                                     // one raster is more than the share
      {0, memory / 8 / 2, std::min<std::size_t>(2, cores)},               // two fit the share
      {3, memory, 3},                                                     // an explicit count stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raster_bytes);
    EXPECT_EQ(vb::workers_for_rasters(c.threads, c.raster_bytes), c.workers);
  }
}

}  // namespace
