/*
 * Copies one channel out of interleaved RGB by reading every third byte from that channel's
 * offset.
 */
#include "imaging/colour.hpp"
#include "imaging/convert.hpp"

namespace vb {

Image extract_channel(const Image& page, unsigned channel) {
  if (page.format == PixelFormat::grey8) return page;
  Image grey;
  grey.width = page.width;
  grey.height = page.height;
  grey.format = PixelFormat::grey8;
  const std::size_t count = static_cast<std::size_t>(page.width) * page.height;
  grey.pixels.resize(count);
  // A channel number above 2 reads blue, which keeps the offset within the pixel.
  const std::uint8_t* source = page.pixels.data() + (channel < 3 ? channel : 2);
  std::uint8_t* target = grey.pixels.data();
  for (std::size_t i = 0; i < count; ++i) target[i] = source[3 * i];
  return grey;
}

}  // namespace vb
