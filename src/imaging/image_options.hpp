#pragma once
// The image settings of one scan, derived once from the profile, the scan
// resolution and the input source, and read by every page's processing. The
// defaults are those of a default profile scanned at 300 dpi from the feeder.
#include <array>
#include <cstdint>

#include "core/image_choices.hpp"

namespace vb {

struct ImageOptions {
  ColourMode color = ColourMode::rgb24;
  Halftone halftone = Halftone::error_diffusion;
  Background background = Background::none;
  Dropout dropout = Dropout::none;
  std::array<float, 4> edges{};      // mm painted at top, left, right, bottom
  std::int32_t brightness = 0;
  std::int32_t contrast = 0;
  float dpi = 300.0f;
  float blank_margin = 5.0f;  // percent ignored at each side by the blank test
  bool blank_test = false;
  std::uint8_t blank_sensitivity = 50;
  bool despeckle = false;
  bool deskew = false;
  bool document_intent = true;  // paper-white levels, grey fallback of "RGB24"
  bool detect_size = false;     // paper crop and dark-border whitening
  bool from_feeder = true;
  bool black_edges = false;
  std::uint8_t threshold = 0;  // 0: automatic
};

}  // namespace vb
