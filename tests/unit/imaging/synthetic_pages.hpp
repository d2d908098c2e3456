/*
 * Builds in-memory images with known samples, so that a test can work out the expected result by
 * hand. Rows are packed without padding; a page starts at one level or colour, and rectangles are
 * then painted over it in place.
 */
#pragma once
// Uniform pages and painted rectangles for the page-processing tests.
#include <cstdint>

#include "image_fixtures.hpp"
#include "imaging/image.hpp"

namespace vb::test {

inline Image grey_page(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = PixelFormat::grey8;
  image.pixels.assign(std::size_t{width} * height, value);
  return image;
}

inline Image rgb_page(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = PixelFormat::rgb8;
  image.pixels.resize(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
  }
  return image;
}

// The edges x1 and y1 are exclusive and nothing is clipped, so the rectangle must lie inside the
// image. Every channel gets the same value, which makes it grey on a colour page.
inline void fill_rect(Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                      std::uint8_t value) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      for (unsigned c = 0; c < image.channels(); ++c) image.row(y)[x * image.channels() + c] = value;
    }
  }
}

}  // namespace vb::test
