#pragma once
#include <cstdint>

#include "imaging/image.hpp"

namespace vb {

// Share of clearly coloured pixels (largest minus smallest of R, G, B above 40)
// in the 600-pixel copy; 0 for a grey page.
float color_fraction(const Image& page);

// One channel (0 red, 1 green, 2 blue) as a grey image of the same size; the
// dropout of a colour that the scanner's lamp shows as paper.
Image extract_channel(const Image& page, unsigned channel);

}  // namespace vb
