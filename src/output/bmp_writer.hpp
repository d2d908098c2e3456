#pragma once
#include <string>

#include "core/result.hpp"
#include "imaging/image.hpp"

namespace vb {

// A Windows bitmap of the image in its own layout: 24-bit BGR rows for RGB,
// 8-bit with a grey palette for grey; rows bottom-up, padded to four bytes.
Result<std::string> encode_bmp(const Image& image);

}  // namespace vb
