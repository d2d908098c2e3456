#pragma once
// Quarter turns and cutting of page images; each returns a new image of the
// same layout.
#include <cstdint>

#include "imaging/image.hpp"

namespace vb {

// Clockwise by 90 degrees: the result is H wide and W high.
Image rotate90(const Image& image);
Image rotate180(const Image& image);
// Clockwise by 270 degrees (a quarter turn counter-clockwise).
Image rotate270(const Image& image);
// The rectangle (x, y, width, height), limited to the image; callers that must
// never get an empty result clamp their rectangle first.
Image crop(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

}  // namespace vb
