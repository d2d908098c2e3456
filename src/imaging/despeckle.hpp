#pragma once
#include "imaging/image.hpp"

namespace vb {

// A new bilevel image in which every black pixel with fewer than two black
// neighbours (of eight; outside counts as white) has turned white.
Image despeckle_bilevel(const Image& bilevel);

}  // namespace vb
