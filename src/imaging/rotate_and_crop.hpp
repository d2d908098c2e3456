#pragma once
// The geometric edits the viewer keeps per page, applied whenever a page image
// is produced (the stored file is never changed).
#include <array>
#include <cstdint>
#include <optional>

#include "imaging/image.hpp"

namespace vb {

// x, y, w, h of the kept rectangle as fractions of the rotated page.
using Crop = std::array<float, 4>;

// Rotation in degrees clockwise reduced to 0..359 (-90 is 270, 450 is 90).
std::int32_t normalise_rotation(std::int32_t rot);

// Turns the page by rot (only 90, 180 and 270 after reduction change it), then
// keeps the crop rectangle: fractions clamped to 0..1 (NaN as 0), multiplied
// in single precision and truncated, the left/top edge at most one pixel
// before the far side and the size between 1 and what remains. The result is
// never empty for a non-empty page.
Image rotate_and_crop(const Image& image, std::int32_t rot, const std::optional<Crop>& crop);
// The same for an image the caller gives up: an unedited page is moved, not copied.
Image rotate_and_crop(Image&& image, std::int32_t rot, const std::optional<Crop>& crop);

}  // namespace vb
