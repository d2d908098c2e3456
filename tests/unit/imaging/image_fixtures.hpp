#pragma once
// Small images made in code for the imaging tests.
#include <cstdint>
#include <functional>

#include "imaging/image.hpp"

namespace vb::test {

// An image whose sample (x, y, channel) is value(x, y, channel).
inline Image make_pattern(std::uint32_t width, std::uint32_t height, PixelFormat format,
                          const std::function<std::uint8_t(std::uint32_t, std::uint32_t, unsigned)>& value) {
  Image image = *make_image(width, height, format, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (unsigned c = 0; c < image.channels(); ++c) image.row(y)[x * image.channels() + c] = value(x, y, c);
    }
  }
  return image;
}

inline std::uint8_t at(const Image& image, std::uint32_t x, std::uint32_t y, unsigned c = 0) {
  return image.row(y)[x * image.channels() + c];
}

// A pattern that tells every pixel and channel apart on images up to 255 wide.
inline Image make_distinct(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  return make_pattern(width, height, format, [](std::uint32_t x, std::uint32_t y, unsigned c) {
    return static_cast<std::uint8_t>((x * 7 + y * 31 + c * 101) & 0xFF);
  });
}

}  // namespace vb::test
