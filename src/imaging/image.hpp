#pragma once
// The page image of the whole program: an 8-bit grey or 8-bit RGB raster,
// rows top to bottom without padding. Decoders reduce 16-bit samples to 8 bits
// and drop alpha, so no other layout reaches the imaging code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/result.hpp"

namespace vb {

enum class PixelFormat : std::uint8_t { grey8 = 1, rgb8 = 3 };

// Decoded pages larger than this are refused before any allocation, so a
// broken or hostile scanner cannot exhaust memory (A3 at 1200 dpi is ~280 MP).
inline constexpr std::uint64_t max_image_pixels = 400'000'000;

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::rgb8;
  std::vector<std::uint8_t> pixels;

  unsigned channels() const { return static_cast<unsigned>(format); }
  std::size_t stride() const { return static_cast<std::size_t>(width) * channels(); }
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * stride(); }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * stride(); }
  bool empty() const { return width == 0 || height == 0; }
};

// A raster of the given size filled with one sample value, or an error when it
// would exceed max_image_pixels.
Result<Image> make_image(std::uint32_t width, std::uint32_t height, PixelFormat format, std::uint8_t fill = 255);

}  // namespace vb
