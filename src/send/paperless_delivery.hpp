#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "send/delivery.hpp"

namespace vb {

// The clock the task polling runs on; tests pass their own.
struct PollClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
  };
};

// Uploads the files one after another with the destination's metadata; with
// `wait`, polls each upload's task until it is consumed (its document id),
// refused ("err.dest_rejected:<message>") or the wait runs out.
Delivered deliver_to_paperless(const Paperless& settings, const std::vector<std::filesystem::path>& files,
                               const DeliveryContext& context, const PollClock& clock = {});

// The part's content type for the file's extension.
std::string_view upload_content_type(const std::filesystem::path& file);

}  // namespace vb
