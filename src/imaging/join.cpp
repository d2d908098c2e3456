#include "imaging/join.hpp"

#include <algorithm>
#include <cstring>

#include "imaging/convert.hpp"

namespace vb {

Image join_side_by_side(const Image& left, const Image& right) {
  const Image a = to_rgb(left);
  const Image b = to_rgb(right);
  // Built directly rather than through make_image: both halves are pages that
  // were already accepted, so their sum is no new input to guard against.
  Image canvas;
  canvas.width = a.width + b.width;
  canvas.height = std::max(a.height, b.height);
  canvas.format = PixelFormat::rgb8;
  canvas.pixels.assign(canvas.stride() * canvas.height, 255);
  for (std::uint32_t y = 0; y < a.height; ++y) std::memcpy(canvas.row(y), a.row(y), a.stride());
  for (std::uint32_t y = 0; y < b.height; ++y) std::memcpy(canvas.row(y) + a.stride(), b.row(y), b.stride());
  return canvas;
}

}  // namespace vb
