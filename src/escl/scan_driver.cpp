/*
 * Runs one scan and answers how many pages were kept. A producer thread pushes encoded documents
 * into a bounded channel while the calling thread decodes, cleans, tests and stores them, so slow
 * page work holds the producer back. ScanContext carries the state from one page to the next: the
 * counters, the separator rule and a front waiting for its back. The receiver must be closed
 * before the producer is joined, and the job's result is read only after the join.
 */
#include "escl/scan_driver.hpp"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/io_error.hpp"
#include "escl/fetch_capabilities.hpp"
#include "escl/scan_job.hpp"
#include "imaging/barcode_detect.hpp"
#include "imaging/blank.hpp"
#include "imaging/borders.hpp"
#include "imaging/codec.hpp"
#include "imaging/process_page.hpp"
#include "imaging/transform.hpp"
#include "settings/profile.hpp"
#include "settings/profile_choices.hpp"

namespace vb {
namespace {

constexpr std::uint32_t preview_edge = 600;
// Feeders leave dark bands of up to 5 mm along the paper's edges.
constexpr float border_limit_inches = 0.19685039f;

struct Side {
  Image image;
  bool blank = false;
};

// Borrows everything it refers to, so those objects must outlive it. `received` counts the sides
// prepared, including ones dropped later, while `kept` counts only those stored.
struct ScanContext {
  const Profile& profile;
  const ScanRequest& request;
  const ImageOptions& options;
  ScanOutput& output;
  SplitSide separator_mode = SplitSide::none;
  bool paired = false;  // fronts wait for their backs
  std::uint64_t received = 0;
  std::uint64_t kept = 0;
  std::optional<Side> held_front;
};

bool wants_barcodes(const Profile& profile) { return splits_at_barcodes(profile.split.kind()) || profile.xml_sidecar; }

// Black-and-white pages become PNG and ignore the profile's quality and chroma. The dpi goes into
// the JPEG only, which is why store_page is given it separately.
Result<std::string> encode_page(const ProcessedPage& page, const Profile& profile, float dpi) {
  if (page.kind == PageKind::BlackWhite) return encode_png(page.image);
  return encode_jpeg(page.image, profile.quality, profile.chroma.kind() == JpegChroma::full, dpi);
}

// A page that the processing drops leaves nothing behind and uses no id.
Status keep_page(Image page, ScanContext& scan) {
  std::optional<ProcessedPage> processed = process_page_image(scan.options, std::move(page));
  if (!processed) return {};
  std::vector<BarcodeHit> barcodes;
  if (wants_barcodes(scan.profile)) {
    barcodes = detect_barcodes(processed->image, BarcodeQuery{scan.profile.barcode.formats, scan.profile.barcode.max_dim});
  }
  const float dpi = static_cast<float>(scan.request.resolution);
  const std::string encoded = VB_TRY(encode_page(*processed, scan.profile, dpi));
  const std::uint32_t id = VB_TRY(scan.output.store_page(processed->kind, dpi, std::move(barcodes), encoded));
  // Stored is counted even when the announcement fails: the page stays.
  ++scan.kept;
  std::string thumb = VB_TRY(scan.output.preview(processed->image, preview_edge));
  return scan.output.emit_page(ScannedPage{
      .id = id,
      .thumb = std::move(thumb),
      .w = processed->image.width,
      .h = processed->image.height,
      .dpi = scan.request.resolution,
  });
}

Status handle_sheet(Side front, std::optional<Side> back, ScanContext& scan) {
  // A missing back is distinct from a blank one, and `blank` is read only once a back is known to
  // exist.
  const BackSide back_side = !back ? BackSide::absent : back->blank ? BackSide::blank : BackSide::printed;
  const SheetDecision decision = sheet_decision(scan.separator_mode, scan.profile.remove_blank, front.blank, back_side);
  if (decision.keep_front) VB_TRY(keep_page(std::move(front.image), scan));
  // The separator goes out between the two sides, so a kept front ends the pages before it and a
  // kept back starts those after it.
  if (decision.separator) VB_TRY(scan.output.emit_separator());
  if (decision.keep_back) return keep_page(std::move(back->image), scan);
  return {};
}

// Decoded, fitted, turned, whitened and tested, in this order.
Result<Side> prepare_side(const std::string& document, ScanContext& scan) {
  Image page = VB_TRY(decode_image(document));
  page = crop_to_request(std::move(page), scan.request);
  // Pages alternate front, back; a short-edge duplex back comes upside down.
  if (scan.request.duplex && scan.profile.sides.kind() == Sides::short_edge && scan.received % 2 == 1) page = rotate180(page);
  if (scan.request.input_source == "Feeder") {
    // Rounded down to whole pixels: 300 dpi gives 59.06, so 59, and 600 dpi gives 118.
    const auto limit = static_cast<std::uint32_t>(static_cast<float>(scan.request.resolution) * border_limit_inches);
    const Bands bands = find_dark_borders(page, limit);
    if (bands.any()) page = fill_borders(std::move(page), bands, false);
  }
  // Raised only after the turn above has read it: the first side sees 0 and stays, the second sees
  // 1 and is turned. Blank sides count too, or the front and back parity would slip.
  ++scan.received;
  // With the blank test off, each side passes as printed.
  const bool blank =
      scan.options.blank_test && is_blank_page(page, scan.options.blank_sensitivity, scan.options.blank_margin);
  return Side{std::move(page), blank};
}

Status receive_pages(PageReceiver& receiver, ScanContext& scan) {
  while (std::optional<std::string> document = receiver.receive()) {
    Side side = VB_TRY(prepare_side(*document, scan));
    // Frees the encoded bytes before the page work, which needs memory of its own.
    document.reset();
    if (!scan.paired) {
      VB_TRY(handle_sheet(std::move(side), std::nullopt, scan));
    } else if (!scan.held_front) {
      scan.held_front = std::move(side);
    } else {
      Side front = std::move(*scan.held_front);
      // Emptied before the sheet is handled, so that a failure there does not leave a moved-from
      // front for run_scan to process as the last sheet.
      scan.held_front.reset();
      VB_TRY(handle_sheet(std::move(front), std::move(side), scan));
    }
  }
  return {};
}

// Image work on the scan's thread may still throw (an allocation failing);
// it becomes the loop's failure so the producer is always joined.
template <class Step>
Status without_exceptions(Step&& step) {
  try {
    return step();
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("panic");
  }
}

}  // namespace

nlohmann::ordered_json scanned_page_json(const ScannedPage& page) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = page.id;
  json["thumb"] = page.thumb;
  json["w"] = page.w;
  json["h"] = page.h;
  json["dpi"] = page.dpi;
  return json;
}

Result<std::uint64_t> run_scan(const Profile& profile, const Capabilities& capabilities, ScanOutput& output,
                               const ScanProducer& producer) {
  const ScanRequest request = build_request(profile, capabilities);
  const ImageOptions options =
      image_options_from_profile(profile, static_cast<float>(request.resolution), request.input_source);
  const bool split_at_blank = profile.split.kind() == SplitMode::blank;
  // Only a split at blank pages needs whole sheets. A duplex scan without it handles each side
  // alone, as a sheet with no back, and a simplex scan with it lets any side separate.
  ScanContext scan{
      .profile = profile,
      .request = request,
      .options = options,
      .output = output,
      .separator_mode = !split_at_blank ? SplitSide::none : request.duplex ? profile.split_side.kind() : SplitSide::any,
      .paired = split_at_blank && request.duplex,
  };

  auto [sender, receiver] = make_page_channel();
  // Written by the producer thread and read after the join, so it needs no lock.
  std::optional<Result<std::uint64_t>> job;
  std::thread producer_thread;
  try {
    // The sender moves into the producer, so the channel closes when the producer lets go of it,
    // which ends the receive loop. An exception leaving the thread would terminate the program,
    // hence the catch inside.
    producer_thread = std::thread([&job, &producer, &request, sender = std::move(sender)]() mutable {
      try {
        job = producer(request, std::move(sender));
      } catch (...) {
        job = fail("panic");
      }
    });
  } catch (const std::system_error& error) {
    return fail("failed to spawn thread: " + io_error_text(error.code()));
  }

  // A failure is held here, not returned at once: destroying a thread that is still joinable
  // terminates the program.
  const Status loop = without_exceptions([&] { return receive_pages(receiver, scan); });
  // Closing the receiver first makes a job that is still running fail at its
  // next hand-over, so it stops and deletes the scanner's job.
  receiver.close();
  producer_thread.join();

  // An odd number of paired pages leaves a front without its back.
  Status last_sheet;
  if (scan.held_front) {
    // Of five paired pages, the fifth arrives here and is handled as a sheet without a back, even
    // when the loop or the job failed.
    Side front = std::move(*scan.held_front);
    scan.held_front.reset();
    last_sheet = without_exceptions([&] { return handle_sheet(std::move(front), std::nullopt, scan); });
  }

  if (!last_sheet) return fail(last_sheet.error());
  // Reported ahead of the job's error, because closing the receiver after a loop failure can
  // itself make the job fail, and that error would hide the cause.
  if (!loop) return fail(loop.error());
  if (!job) return fail("panic");
  if (!*job) return fail(job->error());
  return scan.kept;
}

Result<std::uint64_t> run_scan_task(std::string_view device, const Profile& profile, ScanOutput& output,
                                    const std::atomic<bool>& cancelled) {
  const Capabilities capabilities = VB_TRY(fetch_capabilities(device));
  const std::string device_id(device);
  // Capturing by reference holds because run_scan joins the producer thread before it returns.
  return run_scan(profile, capabilities, output,
                  [&device_id, &cancelled](const ScanRequest& request, PageSender sender) {
                    return scan_job_thread(device_id, request, std::move(sender), cancelled);
                  });
}

}  // namespace vb
