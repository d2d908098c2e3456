#pragma once
// The whole conversation with the scanner for one scan: create the eSCL job,
// fetch its documents one by one and hand each over to the page processing,
// and delete the job again, exactly once, however the conversation ends.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "escl/page_channel.hpp"
#include "escl/scan_clock.hpp"
#include "escl/scan_settings.hpp"
#include "usb/escl_response.hpp"

namespace vb {

// One exchange with the scanner: method, absolute URL, optional XML body.
using EsclExchange =
    std::function<Result<EsclResponse>(std::string_view method, std::string_view url, std::optional<std::string_view> body)>;

struct ScanJobLink {
  std::string base;  // the eSCL base URL every request URL starts with
  EsclExchange exchange;
  ScanClock& clock;
  const std::atomic<bool>& cancelled;  // read once after every handed-over document
};

// Gives the number of documents handed over, or "err.busy", "err.no_job",
// "err.no_pages", "err.jam", "err.cancelled", "HTTP <code>", the transport's
// or URL parser's text, or "sending on a closed channel".
Result<std::uint64_t> run_scan_job(const ScanJobLink& link, const ScanRequest& request, PageSender& sender);

// The same over a transport opened for the device (and released on return),
// with the steady clock and the caller's cancel flag.
Result<std::uint64_t> run_scan_job(std::string_view device, const ScanRequest& request, PageSender& sender,
                                   const std::atomic<bool>& cancelled);

// The body of a scan's producer thread: the job, then the channel closed, so
// the receiving side sees the end after the last document.
Result<std::uint64_t> scan_job_thread(std::string device, const ScanRequest& request, PageSender sender,
                                      const std::atomic<bool>& cancelled);

}  // namespace vb
