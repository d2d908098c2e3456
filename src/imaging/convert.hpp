#pragma once
// Layout conversions of page images. Grey is weighted 0.2126 R + 0.7152 G +
// 0.0722 B (rounded to nearest), the weights every grey page of the program is
// made with, so statistics, OCR images and output agree.
#include "imaging/image.hpp"

namespace vb {

// An 8-bit grey copy; a grey image is copied unchanged.
Image to_grey(const Image& image);
// An 8-bit RGB copy; grey samples are repeated into R, G and B.
Image to_rgb(const Image& image);

// In-place forms for callers that own the image and want no copy when it
// already has the layout.
Image to_grey(Image&& image);
Image to_rgb(Image&& image);

}  // namespace vb
