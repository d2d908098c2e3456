/*
 * Passes the scan driver's calls on to the page session, the JPEG preview and the event emitter.
 * It owns neither session nor application, so both must outlive it.
 */
#include "shell/scan_output.hpp"

#include <nlohmann/json.hpp>

#include "core/io_error.hpp"
#include "shell/page_render.hpp"

namespace vb {

Result<std::uint32_t> SessionScanOutput::store_page(PageKind kind, float dpi, std::vector<BarcodeHit> barcodes,
                                                    std::string_view encoded) {
  return session_.store(kind, dpi, std::move(barcodes), encoded);
}

Result<std::string> SessionScanOutput::preview(const Image& page, std::uint32_t box_edge) {
  return jpeg_data_url(page, box_edge);
}

Status SessionScanOutput::emit_page(const ScannedPage& page) {
  const Status sent = app_.emit("scan-page", scanned_page_json(page));
  if (!sent) return fail(host_error_text(sent.error()));
  return {};
}

Status SessionScanOutput::emit_separator() {
  // A separator has no stored page and takes no id, so the event carries null.
  const Status sent = app_.emit("scan-separator", Json(nullptr));
  if (!sent) return fail(host_error_text(sent.error()));
  return {};
}

}  // namespace vb
