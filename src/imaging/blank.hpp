#pragma once
#include <cstdint>

#include "imaging/image.hpp"

namespace vb {

// True when the page shows (almost) no ink inside its margins. `sensitivity` is
// used within 1..100, `margin` (percent of each side ignored) within 0..40.
bool is_blank_page(const Image& page, std::uint8_t sensitivity, float margin);

}  // namespace vb
