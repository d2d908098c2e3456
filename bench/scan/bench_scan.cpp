// Times the scan driver's whole per-page path (decode, region fit, border
// whitening, processing, encoding, storing in the page session, preview) for
// A4 colour pages at 300 dpi delivered by the simulated scanner, pinned to one
// core. A 60-pages-per-minute duplex feeder delivers a side every 500 ms; the
// driver must stay below 250 ms per side. Then a feeder that sends oversized
// documents far faster than they are processed: the rise of the peak memory
// stays near a few documents, not the whole flood. Usage: bench_scan [pages]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "escl/scan_driver.hpp"
#include "escl/scan_job.hpp"
#include "imaging/borders.hpp"
#include "imaging/codec.hpp"
#include "imaging/process_page.hpp"
#include "integration/escl/escl_sim_process.hpp"
#include "settings/profile.hpp"
#include "shell/page_render.hpp"
#include "shell/scan_output.hpp"
#include "shell/session.hpp"
#include "../support/one_core.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The process's peak resident memory, in MiB, since the last reset_peak().
double peak_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Events go nowhere; everything else is the program's own.
class QuietApp final : public vb::ScanOutput {
 public:
  explicit QuietApp(vb::Session& session) : session_(session) {}
  vb::Result<std::uint32_t> store_page(vb::PageKind kind, float dpi, std::vector<vb::BarcodeHit> barcodes,
                                       std::string_view encoded) override {
    return session_.store(kind, dpi, std::move(barcodes), encoded);
  }
  vb::Result<std::string> preview(const vb::Image& page, std::uint32_t box_edge) override {
    return vb::jpeg_data_url(page, box_edge);
  }
  vb::Status emit_page(const vb::ScannedPage& page) override {
    thumb_bytes += page.thumb.size();
    return {};
  }
  vb::Status emit_separator() override { return {}; }
  std::size_t thumb_bytes = 0;

 private:
  vb::Session& session_;
};

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  EsclSim sim({"--feeder-pages", std::to_string(pages), "--no-duplex"});
  if (sim.base().empty()) {
    std::fprintf(stderr, "escl-sim did not start\n");
    return 1;
  }
  vb::Profile profile;  // A4, 300 dpi, colour, document intent, from the feeder

  // The documents exactly as the simulated scanner sends them.
  std::vector<std::string> documents;
  {
    vb::Capabilities caps;
    caps.sources = {"Feeder"};
    caps.max["Feeder"] = {2550, 4200};
    const vb::ScanRequest request = vb::build_request(profile, caps);
    const std::atomic<bool> never_cancelled{false};
    auto [sender, receiver] = vb::make_page_channel();
    std::thread collecting([&documents, r = std::move(receiver)]() mutable {
      while (auto document = r.receive()) documents.push_back(std::move(*document));
    });
    const auto delivered = vb::run_scan_job(sim.base(), request, sender, never_cancelled);
    sender.close();
    collecting.join();
    if (!delivered) {
      std::fprintf(stderr, "scan job failed: %s\n", delivered.error().c_str());
      return 1;
    }
  }
  std::size_t bytes = 0;
  for (const auto& d : documents) bytes += d.size();
  std::printf("%zu A4 colour pages at 300 dpi from escl-sim, %.0f KiB each\n", documents.size(),
              double(bytes) / documents.size() / 1024);

  vb::bench::pin_to_one_core();
  const std::filesystem::path folder = sim.folder() / "pages";
  std::filesystem::create_directories(folder);
  vb::Session session(folder);
  QuietApp output(session);
  vb::Capabilities caps;
  caps.sources = {"Feeder"};
  caps.max["Feeder"] = {2550, 4200};

  const auto started = Clock::now();
  const auto kept = vb::run_scan(profile, caps, output, [&](const vb::ScanRequest&, vb::PageSender sender) {
    for (const auto& document : documents) {
      if (!sender.send(document)) break;
    }
    return vb::Result<std::uint64_t>(documents.size());
  });
  const double total = ms_since(started);
  if (!kept) {
    std::fprintf(stderr, "scan failed: %s\n", kept.error().c_str());
    return 1;
  }
  std::printf("driver path: %.1f ms per side over %llu sides (target at most 250 ms)\n", total / double(*kept),
              static_cast<unsigned long long>(*kept));

  {
    // Bytes after the end marker are never read by the decoder: the page
    // stays a normal page, only its document is large.
    constexpr int flood = 30;
    std::string oversized = documents.front();
    oversized.resize(oversized.size() + (std::size_t{24} << 20), '\0');
    reset_peak();
    const double before = peak_mib();
    const auto flooded = vb::run_scan(profile, caps, output, [&](const vb::ScanRequest&, vb::PageSender sender) {
      for (int i = 0; i < flood; ++i) {
        if (!sender.send(oversized)) break;
      }
      return vb::Result<std::uint64_t>(flood);
    });
    if (!flooded) {
      std::fprintf(stderr, "flood failed: %s\n", flooded.error().c_str());
      return 1;
    }
    std::printf("flood of %d documents of %.0f MiB each: peak memory rose by %.0f MiB (all of them: %.0f MiB)\n",
                flood, double(oversized.size()) / (1 << 20), peak_mib() - before,
                double(flood) * double(oversized.size()) / (1 << 20));
  }

  // Where the time goes, for one page.
  const auto step = [](const char* name, auto&& work) {
    const auto t = Clock::now();
    auto result = work();
    std::printf("  %-22s %7.1f ms\n", name, ms_since(t));
    return result;
  };
  vb::Image page = step("decode", [&] { return *vb::decode_image(documents.front()); });
  step("find_dark_borders", [&] { return vb::find_dark_borders(page, 59); });
  const vb::ImageOptions options = vb::image_options_from_profile(profile, 300, "Feeder");
  const auto processed = step("process_page_image", [&] { return vb::process_page_image(options, page); });
  if (!processed) return 0;
  step("encode (store)", [&] { return *vb::encode_jpeg(processed->image, profile.quality, false, 300); });
  step("preview 600", [&] { return *vb::jpeg_data_url(processed->image, 600); });
  return 0;
}
