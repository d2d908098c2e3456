/*
 * Builds a whole BMP file in one string: headers, a palette for grey images, then the pixel rows.
 * All sizes are computed in 64 bits and checked before memory is reserved, because the header
 * holds them in 32-bit fields. The order of the put_le calls is the file layout.
 */
#include "output/bmp_writer.hpp"

#include <cstdint>

namespace vb {
namespace {

void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

Result<std::string> encode_bmp(const Image& image) {
  const bool grey = image.format == PixelFormat::grey8;
  // Rounds the row up to a multiple of four: 5 RGB pixels take 15 bytes, (15 + 3) / 4 * 4 = 16, so
  // one padding byte follows.
  const std::uint64_t row = (static_cast<std::uint64_t>(image.width) * (grey ? 1 : 3) + 3) / 4 * 4;
  const std::uint64_t palette = grey ? 256 * 4 : 0;
  const std::uint64_t offset = 14 + 40 + palette;
  const std::uint64_t size = offset + row * image.height;
  // Width and height are signed fields in the header, hence their lower limit.
  if (size > 0xFFFFFFFFu || image.width > 0x7FFFFFFFu || image.height > 0x7FFFFFFFu)
    return fail("image too large for a BMP file");
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  out += "BM";
  put_le(out, size, 4);
  put_le(out, 0, 4);
  put_le(out, offset, 4);
  put_le(out, 40, 4);  // BITMAPINFOHEADER
  put_le(out, image.width, 4);
  put_le(out, image.height, 4);  // positive: bottom-up rows
  put_le(out, 1, 2);
  put_le(out, grey ? 8 : 24, 2);
  put_le(out, 0, 4);  // BI_RGB
  put_le(out, row * image.height, 4);
  put_le(out, 0, 4);
  put_le(out, 0, 4);
  put_le(out, grey ? 256 : 0, 4);
  put_le(out, 0, 4);
  // The multiplication repeats i in blue, green and red and leaves the fourth byte zero: 128 gives
  // 80 80 80 00 in hex.
  if (grey)
    for (int i = 0; i < 256; ++i) put_le(out, static_cast<std::uint32_t>(i) * 0x010101u, 4);
  const std::size_t padding = static_cast<std::size_t>(row - static_cast<std::uint64_t>(image.width) * (grey ? 1 : 3));
  for (std::uint32_t y = image.height; y-- > 0;) {
    const std::uint8_t* source = image.row(y);
    if (grey) {
      out.append(reinterpret_cast<const char*>(source), image.width);
    } else {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        out += static_cast<char>(source[3 * x + 2]);
        out += static_cast<char>(source[3 * x + 1]);
        out += static_cast<char>(source[3 * x]);
      }
    }
    out.append(padding, '\0');
  }
  return out;
}

}  // namespace vb
