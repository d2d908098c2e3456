/*
 * Converts between grey and RGB rasters, returning the image as it is when it already has the
 * wanted layout. Otherwise an output of the same size is allocated first and then filled, by
 * weighted sums towards grey or by repeated samples towards RGB.
 */
#include "imaging/convert.hpp"

#include <array>
#include <cstdint>

#include "imaging/vectorised.hpp"

namespace vb {
namespace {

// Fixed-point weights in 1/65536: 13933 + 46871 + 4732 = 65536, so white stays
// 255 and the rounding error against the real weights stays below 0.01.
constexpr std::uint32_t weight_r = 13933;
constexpr std::uint32_t weight_g = 46871;
constexpr std::uint32_t weight_b = 4732;
static_assert(weight_r + weight_g + weight_b == 65536);

VB_VECTORISED void grey_row(const std::uint8_t* rgb, std::uint8_t* grey, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Adding 32768, half of 65536, makes the shift round to nearest: pure red gives 3552915 +
    // 32768, which shifts down to 54. The largest sum, for white, is 16744448 and fits 32 bits.
    const std::uint32_t sum =
        weight_r * rgb[3 * i] + weight_g * rgb[3 * i + 1] + weight_b * rgb[3 * i + 2] + 32768;
    grey[i] = static_cast<std::uint8_t>(sum >> 16);
  }
}

// The numeric value of the format serves as bytes per pixel, so it must equal the channel count.
Image with_layout(const Image& image, PixelFormat format) {
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.format = format;
  out.pixels.resize(static_cast<std::size_t>(image.width) * image.height * static_cast<unsigned>(format));
  return out;
}

}  // namespace

Image to_grey(const Image& image) {
  if (image.format == PixelFormat::grey8) return image;
  Image out = with_layout(image, PixelFormat::grey8);
  for (std::uint32_t y = 0; y < image.height; ++y) grey_row(image.row(y), out.row(y), image.width);
  return out;
}

Image to_rgb(const Image& image) {
  if (image.format == PixelFormat::rgb8) return image;
  Image out = with_layout(image, PixelFormat::rgb8);
  const std::size_t count = image.pixels.size();
  const std::uint8_t* in = image.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  for (std::size_t i = 0; i < count; ++i) {
    dst[3 * i] = in[i];
    dst[3 * i + 1] = in[i];
    dst[3 * i + 2] = in[i];
  }
  return out;
}

// A grey argument gives up its buffer and is left moved-from; an RGB one is only read.
Image to_grey(Image&& image) {
  if (image.format == PixelFormat::grey8) return std::move(image);
  return to_grey(static_cast<const Image&>(image));
}

Image to_rgb(Image&& image) {
  if (image.format == PixelFormat::rgb8) return std::move(image);
  return to_rgb(static_cast<const Image&>(image));
}

}  // namespace vb
