#pragma once
// Drawn document pages: white paper with real text set in a TrueType font, so
// text recognition downstream has something to read.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace escl_sim {

struct PageSpec {
  std::uint32_t width = 0;   // pixels
  std::uint32_t height = 0;
  bool color = true;
  std::string title;
  std::vector<std::string> lines;
  std::string mime = "image/jpeg";  // or "image/png"
  std::uint32_t dpi = 300;
};

// The encoded page file.
vb::Result<std::string> render_page(const PageSpec& spec, const std::string& font_path);

}  // namespace escl_sim
