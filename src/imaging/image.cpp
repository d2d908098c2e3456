/*
 * Sizes and fills a new page raster, with the pixel cap checked first.
 */
#include "imaging/image.hpp"

namespace vb {

Result<Image> make_image(std::uint32_t width, std::uint32_t height, PixelFormat format, std::uint8_t fill) {
  // Widened before multiplying: in 32 bits 65536 × 65536 would wrap to 0 and pass the cap.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (pixels > max_image_pixels) return fail("image too large: " + std::to_string(width) + "x" + std::to_string(height));
  Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  image.pixels.assign(pixels * static_cast<unsigned>(format), fill);
  return image;
}

}  // namespace vb
