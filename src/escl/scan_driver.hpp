#pragma once
// The body of the `scan` command: the scanner conversation on a producer
// thread, and on the calling thread every received document decoded, fitted,
// tested for blankness, paired into sheets, processed, stored and announced.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "escl/capabilities.hpp"
#include "escl/page_channel.hpp"
#include "escl/scan_settings.hpp"
#include "imaging/barcode_hit.hpp"
#include "imaging/image.hpp"
#include "imaging/page_kind.hpp"
#include "settings/profile_choices.hpp"

namespace vb {

struct Profile;

// The payload of "scan-page".
struct ScannedPage {
  std::uint32_t id = 0;
  std::string thumb;  // JPEG data URL, longer side 600
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint32_t dpi = 0;
};

// Keys in the order id, thumb, w, h, dpi.
nlohmann::ordered_json scanned_page_json(const ScannedPage& page);

// Where kept pages go: the page store and the front end. The shell provides
// it; the driver never reaches above itself.
class ScanOutput {
 public:
  virtual ~ScanOutput() = default;
  // Takes the next page id under the store's lock (used up even when the
  // write fails) and writes the encoded page as "<id>.jpg" or "<id>.png".
  virtual Result<std::uint32_t> store_page(PageKind kind, float dpi, std::vector<BarcodeHit> barcodes,
                                           std::string_view encoded) = 0;
  // The JPEG data URL of the page fitted into a box of `box_edge` pixels.
  virtual Result<std::string> preview(const Image& page, std::uint32_t box_edge) = 0;
  virtual Status emit_page(const ScannedPage& page) = 0;
  virtual Status emit_separator() = 0;
};

// Whether a sheet's back side exists and what the blank test said of it.
enum class BackSide { absent, printed, blank };

struct SheetDecision {
  bool keep_front = false;
  bool separator = false;
  bool keep_back = false;
  bool operator==(const SheetDecision&) const = default;
};

// Which sides of a sheet survive and whether it separates documents, for the
// separator mode ("none", "front", "back", "both", anything else: any side).
SheetDecision sheet_decision(SplitSide separator_mode, bool remove_blank, bool front_blank, BackSide back);

// The delivered page turned back (feeders that deliver pages a quarter
// turned) and cut to the wanted size when the region was raised to the
// scanner's minimum (centred across a feeder, at the left on the platen).
Image crop_to_request(Image page, const ScanRequest& request);

// Runs the scanner conversation for the request, sending each document; the
// sender is closed when it returns.
using ScanProducer = std::function<Result<std::uint64_t>(const ScanRequest& request, PageSender sender)>;

// The scan with the capabilities read and the producer given (tests and the
// benchmark use their own). The number of kept pages, or the first error: a
// page's failure before the job's.
Result<std::uint64_t> run_scan(const Profile& profile, const Capabilities& capabilities, ScanOutput& output,
                               const ScanProducer& producer);

// The `scan` command's job: the capabilities read over a transport of their
// own, then the eSCL scan job for the device, which stops with "err.cancelled"
// once `cancelled` is raised (read after every received document).
Result<std::uint64_t> run_scan_task(std::string_view device, const Profile& profile, ScanOutput& output,
                                    const std::atomic<bool>& cancelled);

}  // namespace vb
