#pragma once
// The scan driver's page store and event sink, made of the application's page
// session and its event emitter.
#include "escl/scan_driver.hpp"
#include "shell/app_handle.hpp"
#include "shell/session.hpp"

namespace vb {

class SessionScanOutput final : public ScanOutput {
 public:
  SessionScanOutput(Session& session, AppHandle& app) : session_(session), app_(app) {}

  Result<std::uint32_t> store_page(PageKind kind, float dpi, std::vector<BarcodeHit> barcodes,
                                   std::string_view encoded) override;
  Result<std::string> preview(const Image& page, std::uint32_t box_edge) override;
  Status emit_page(const ScannedPage& page) override;
  Status emit_separator() override;

 private:
  Session& session_;
  AppHandle& app_;
};

}  // namespace vb
