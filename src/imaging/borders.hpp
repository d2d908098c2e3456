#pragma once
#include <cstdint>

#include "imaging/image.hpp"

namespace vb {

// Widths in pixels of the bands along the page sides.
struct Bands {
  std::uint32_t top = 0;
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  std::uint32_t bottom = 0;

  bool any() const { return top != 0 || left != 0 || right != 0 || bottom != 0; }
  bool operator==(const Bands&) const = default;
};

// The dark scanner borders along each side, searched from the edge inwards
// over at most `limit` + 1 lines; a side whose dark run is longer than `limit`
// is taken as content and gets no band.
Bands find_dark_borders(const Image& page, std::uint32_t limit);

// The bands painted black (0) or white (255); bands at least as wide as the
// page cover it whole.
Image fill_borders(Image page, const Bands& bands, bool black);

}  // namespace vb
