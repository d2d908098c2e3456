#pragma once
#include <cstdint>
#include <optional>

#include "imaging/image.hpp"

namespace vb {

// The page cut to the rows and columns that differ from the scanner
// background, found on the 800-pixel copy; unchanged when no paper stands out.
// Feeder scans may take the background from the top and bottom rows.
Image crop_to_paper(Image page, bool from_feeder);

// The rectangle of the page that `crop_to_paper` keeps, or none.
struct PaperBox {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};
std::optional<PaperBox> find_paper_box(const Image& page, bool from_feeder);

}  // namespace vb
