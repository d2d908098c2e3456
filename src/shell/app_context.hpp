#pragma once
// The fixed description of the application that the window is built from.
// Everything here is decided when the program is built.
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "shell/asset_table.hpp"

namespace vb {

struct WindowSettings {
  std::string_view label = "main";
  std::string_view title = "Vellobar";
  std::string_view page = "/index.html";
  int width = 1174;  // inner size, logical pixels
  int height = 720;
  int min_width = 1000;
  int min_height = 640;
  bool resizable = true;
};

struct AppContext {
  std::string_view product_name = "Vellobar";
  std::string_view version = "0.6.24";
  std::string_view description = "Scan-Software für eSCL-Netzwerkscanner und HP ScanJet";
  std::string_view package_name = "vellobar";
  std::string_view identifier = "de.nordquillant.vellobar";
  WindowSettings window{};
  // Images may be data URLs (page previews), styles inline (set from script),
  // WebAssembly may compile (the OCR engine) but nothing else is evaluated.
  std::string_view content_security_policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
      "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; connect-src 'self' asset: http://asset.localhost";
  std::string_view app_origin = "app://localhost";
  std::string_view asset_origin = "asset://localhost";
  AssetTable assets{{}};
};

inline constexpr std::string_view app_version = "0.6.24";

// Builds the context around the embedded assets; fails when the table lacks
// the page the window shows.
Result<AppContext> generated_context(std::span<const EmbeddedAsset> assets);

// Builds the context on a thread of its own with an 8 MiB stack and waits for
// it. "unable to create thread with 8MiB stack: <error>" when the thread cannot
// start; the building's own failure otherwise.
Result<AppContext> run_context_creation(std::span<const EmbeddedAsset> assets);

}  // namespace vb
