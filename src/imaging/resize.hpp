#pragma once
// Resampling of page images. All scalers are separable: one pass along rows,
// one along columns, with the filter weights of each output column and row
// computed once per call.
#include <cstdint>

#include "imaging/image.hpp"

namespace vb {

enum class ResizeFilter { triangle, lanczos3 };

// Scales to exactly width x height with the filter; when shrinking, the
// filter's support is widened by the scale factor so every source pixel counts.
// An empty source gives a white image of the requested size.
Image resize(const Image& image, std::uint32_t width, std::uint32_t height, ResizeFilter filter);

// Scales to exactly width x height by area averaging: each output pixel is the
// mean of the source area it covers, fractional edges weighted by their share.
// Also enlarges (then each output pixel takes the source pixels under it).
Image thumbnail(const Image& image, std::uint32_t width, std::uint32_t height);

// Gaussian blur with the standard deviation sigma (in pixels), edges extended
// by their last pixel. A sigma that is not positive returns a copy.
Image gaussian_blur(const Image& image, float sigma);

}  // namespace vb

namespace vb {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size that fits width x height into an edge x edge box with the aspect
// ratio kept: factor min(edge / width, edge / height) in double precision,
// each side rounded half away from zero and at least 1. Smaller images are
// enlarged, so the longer side always becomes edge.
ImageSize fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t edge);

}  // namespace vb
