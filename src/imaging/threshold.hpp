#pragma once
#include <cstdint>

#include "imaging/image.hpp"

namespace vb {

// Otsu's level over the whole grey image; the first of equal maxima wins and a
// page of one level gives 128.
std::uint8_t otsu_threshold(const Image& grey);

// A grey image made bilevel: samples above `level` become 255, the rest 0.
Image threshold_page(Image grey, std::uint8_t level);

}  // namespace vb
