#pragma once
#include "imaging/image.hpp"

namespace vb {

// A grey image made bilevel by the 4 × 4 Bayer matrix (`ordered`) or by
// Floyd–Steinberg error diffusion, rows top to bottom, left to right.
Image dither_page(Image grey, bool ordered);

}  // namespace vb
