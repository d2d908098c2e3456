#pragma once
#include "imaging/image.hpp"

namespace vb {

// One RGB page with `left` at the top left and `right` beside it at the top;
// the canvas is as high as the higher page and white where neither covers it.
Image join_side_by_side(const Image& left, const Image& right);

}  // namespace vb
