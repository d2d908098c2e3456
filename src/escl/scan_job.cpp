#include "escl/scan_job.hpp"

#include <array>
#include <utility>

#include "escl/escl_transport.hpp"
#include "escl/escl_url.hpp"

namespace vb {
namespace {

using namespace std::chrono_literals;

// A scanner that is still warming up or finishing another job answers 503;
// it gets this long to accept ours.
constexpr auto job_creation_window = 30s;
constexpr auto job_creation_retry = 1s;
// Between two documents a feeder may take long (thick stacks, slow duplex
// units), so the job is given up only after this long without a page.
constexpr auto document_window = 120s;
constexpr auto document_retry = 500ms;

std::string http_status_text(std::uint16_t status) { return "HTTP " + std::to_string(status); }

// What a NextDocument reply means; statuses not listed are failures.
enum class DocumentStep { hand_over, finished, jam_or_empty, empty_or_failure, retry };
constexpr std::array<std::pair<std::uint16_t, DocumentStep>, 6> document_steps{{
    {200, DocumentStep::hand_over},
    {404, DocumentStep::finished},
    {410, DocumentStep::finished},
    {409, DocumentStep::jam_or_empty},
    {500, DocumentStep::empty_or_failure},
    {503, DocumentStep::retry},
}};

std::optional<DocumentStep> document_step(std::uint16_t status) {
  for (const auto& [code, step] : document_steps) {
    if (code == status) return step;
  }
  return std::nullopt;
}

// The job URL: the Location resolved against the base, without the trailing
// slashes some scanners add (the NextDocument path is appended to it).
Result<std::string> job_url_of(std::string_view base, std::string_view location) {
  std::string url = VB_TRY(resolve_url(base, location));
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// A refused job creation: an empty feeder is told apart from a busy scanner.
std::string refusal_text(const ScanJobLink& link, const ScanRequest& request, std::uint16_t status) {
  if (request.input_source == "Feeder") {
    // A failed probe is no diagnosis; the status decides then.
    const auto probe = link.exchange("GET", link.base + "/ScannerStatus", std::nullopt);
    if (probe && probe->body.find("ScannerAdfEmpty") != std::string::npos) return "err.no_pages";
  }
  if (status == 409 || status == 503) return "err.busy";
  return http_status_text(status);
}

Result<std::string> create_job(const ScanJobLink& link, const ScanRequest& request) {
  const auto post_started = link.clock.now();
  for (;;) {
    const EsclResponse reply = VB_TRY(link.exchange("POST", link.base + "/ScanJobs", request.settings));
    if (reply.status == 503 && link.clock.now() - post_started < job_creation_window) {
      link.clock.sleep_for(job_creation_retry);
      continue;
    }
    if (reply.status == 200 || reply.status == 201) {
      if (!reply.location) return fail("err.no_job");
      return job_url_of(link.base, *reply.location);
    }
    return fail(refusal_text(link, request, reply.status));
  }
}

// Fetches documents until the job ends; the count handed over on success.
Result<std::uint64_t> fetch_documents(const ScanJobLink& link, const ScanRequest& request, const std::string& job_url,
                                      PageSender& sender) {
  const std::string next_document_url = job_url + "/NextDocument";
  auto last_progress = link.clock.now();
  std::uint64_t delivered = 0;
  for (;;) {
    EsclResponse reply = VB_TRY(link.exchange("GET", next_document_url, std::nullopt));
    const std::optional<DocumentStep> step = document_step(reply.status);
    if (!step) return fail(http_status_text(reply.status));
    switch (*step) {
      case DocumentStep::hand_over:
        VB_TRY(sender.send(std::move(reply.body)));
        if (link.cancelled.load()) return fail("err.cancelled");
        last_progress = link.clock.now();
        ++delivered;
        // A flatbed holds one page, whatever the scanner would answer next.
        if (request.input_source == "Platen") return delivered;
        break;
      case DocumentStep::finished:
        return delivered;
      case DocumentStep::jam_or_empty:
        if (delivered > 0) return fail("err.jam");
        if (request.input_source == "Feeder") return fail("err.no_pages");
        return fail(http_status_text(reply.status));
      case DocumentStep::empty_or_failure:
        if (delivered == 0 && request.input_source == "Feeder") return fail("err.no_pages");
        return fail(http_status_text(reply.status));
      case DocumentStep::retry:
        if (link.clock.now() - last_progress >= document_window) return fail(http_status_text(reply.status));
        link.clock.sleep_for(document_retry);
        break;
    }
  }
}

}  // namespace

Result<std::uint64_t> run_scan_job(const ScanJobLink& link, const ScanRequest& request, PageSender& sender) {
  const std::string job_url = VB_TRY(create_job(link, request));
  const Result<std::uint64_t> fetched = fetch_documents(link, request, job_url, sender);
  // Every created job is deleted once, whatever ended the loop; the scanner's
  // answer changes nothing for the user.
  (void)link.exchange("DELETE", job_url, std::nullopt);
  if (!fetched) return fetched;
  if (*fetched == 0) return fail("err.no_pages");
  return fetched;
}

Result<std::uint64_t> run_scan_job(std::string_view device, const ScanRequest& request, PageSender& sender,
                                   const std::atomic<bool>& cancelled) {
  EsclTransport transport = VB_TRY(open_transport(device));
  const ScanJobLink link{
      .base = transport.base(),
      .exchange = [&transport](std::string_view method, std::string_view url, std::optional<std::string_view> body) {
        return escl_request(transport, method, url, body);
      },
      .clock = steady_scan_clock(),
      .cancelled = cancelled,
  };
  return run_scan_job(link, request, sender);
}

Result<std::uint64_t> scan_job_thread(std::string device, const ScanRequest& request, PageSender sender,
                                      const std::atomic<bool>& cancelled) {
  Result<std::uint64_t> result = run_scan_job(device, request, sender, cancelled);
  sender.close();
  return result;
}

}  // namespace vb
