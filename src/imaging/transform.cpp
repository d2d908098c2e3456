/*
 * Produces turned or cut copies of an image and leaves the source untouched. Each operation gets
 * an output of the final size and the source's format from blank_like, then fills it. Both quarter
 * turns share one template, with direction and channel count fixed at compile time, while the half
 * turn and the cut work row by row.
 */
#include "imaging/transform.hpp"

#include <algorithm>
#include <cstring>

namespace vb {
namespace {

Image blank_like(const Image& image, std::uint32_t width, std::uint32_t height) {
  Image out;
  out.width = width;
  out.height = height;
  out.format = image.format;
  // Widening the first factor makes the whole product size_t; width * height alone could wrap at
  // 32 bits.
  out.pixels.resize(static_cast<std::size_t>(width) * height * image.channels());
  return out;
}

// Quarter turns visit the source in square tiles, so both the reads and the
// scattered writes stay within a few cache lines per row.
constexpr std::uint32_t tile = 64;

template <unsigned Channels, bool Clockwise>
void turn_quarter(const Image& in, Image& out) {
  const std::uint32_t w = in.width;
  const std::uint32_t h = in.height;
  const std::size_t out_stride = out.stride();
  for (std::uint32_t ty = 0; ty < h; ty += tile) {
    // The last tile may be partial: with h = 100 the tiles cover rows 0 to 63 and 64 to 99.
    const std::uint32_t y_end = std::min(h, ty + tile);
    for (std::uint32_t tx = 0; tx < w; tx += tile) {
      const std::uint32_t x_end = std::min(w, tx + tile);
      for (std::uint32_t y = ty; y < y_end; ++y) {
        const std::uint8_t* src = in.row(y);
        // Clockwise, source (x, y) lands at (h - 1 - y, x); counter-clockwise
        // at (y, w - 1 - x).
        std::uint8_t* column = out.pixels.data() + static_cast<std::size_t>(Clockwise ? h - 1 - y : y) * Channels;
        for (std::uint32_t x = tx; x < x_end; ++x) {
          // In a source 3 wide and 2 high, pixel (2, 0) goes clockwise to column 1 of row 2,
          // counter-clockwise to column 0 of row 0.
          const std::size_t out_row = Clockwise ? x : w - 1 - x;
          std::uint8_t* dst = column + out_row * out_stride;
          for (unsigned c = 0; c < Channels; ++c) dst[c] = src[static_cast<std::size_t>(x) * Channels + c];
        }
      }
    }
  }
}

template <bool Clockwise>
Image turn(const Image& image) {
  // Height and width swap places here, as a quarter turn makes source rows into columns.
  Image out = blank_like(image, image.height, image.width);
  if (image.format == PixelFormat::grey8) turn_quarter<1, Clockwise>(image, out);
  else turn_quarter<3, Clockwise>(image, out);
  return out;
}

}  // namespace

Image rotate90(const Image& image) { return turn<true>(image); }

Image rotate270(const Image& image) { return turn<false>(image); }

Image rotate180(const Image& image) {
  Image out = blank_like(image, image.width, image.height);
  const unsigned channels = image.channels();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.row(y);
    std::uint8_t* dst = out.row(image.height - 1 - y);
    // With one byte per pixel, reversing the bytes reverses the pixels. For three channels that
    // would also swap the colour order, so whole pixels are copied instead.
    if (channels == 1) {
      std::reverse_copy(src, src + image.width, dst);
    } else {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        std::memcpy(dst + static_cast<std::size_t>(image.width - 1 - x) * 3, src + static_cast<std::size_t>(x) * 3, 3);
      }
    }
  }
  return out;
}

Image crop(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // The origin is limited first, so the subtractions below cannot wrap. With an image 100 wide, x
  // = 90 and width = 30 give 10 columns; x = 150 becomes 100 and leaves width 0, an empty result.
  x = std::min(x, image.width);
  y = std::min(y, image.height);
  width = std::min(width, image.width - x);
  height = std::min(height, image.height - y);
  Image out = blank_like(image, width, height);
  const std::size_t bytes = out.stride();
  const std::size_t offset = static_cast<std::size_t>(x) * image.channels();
  for (std::uint32_t row = 0; row < height; ++row) {
    // Zero-width rows are skipped because their pointers may have no storage behind them.
    if (bytes != 0) std::memcpy(out.row(row), image.row(y + row) + offset, bytes);
  }
  return out;
}

}  // namespace vb
