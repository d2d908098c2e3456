#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/image.hpp"

namespace vb {

// The page turned about its centre by the opposite of its skew, estimated
// between -5 and +5 degrees in tenths on the 1200-pixel copy; unchanged when
// the skew is below 0.2 degrees or the copy shows fewer than 100 dark pixels.
Image deskew_page(Image page);

// The skew estimate in degrees (a multiple of 0.1 between -5 and 5), or 0.
float estimate_skew(const Image& page);

struct DarkPoint {
  float x;
  float y;
};

// Every pixel darker than `threshold`, row by row, left to right.
std::vector<DarkPoint> dark_point_list(const Image& grey, std::uint8_t threshold);

// Bilinear rotation of an interleaved 8-bit raster (`channels` 1 or 3) into
// `target` (same size): each target pixel reads the source at its position
// turned by the angle whose sine and cosine are given, about (cx, cy); source
// pixels outside the raster count as white.
void rotate_bilinear(std::span<const std::uint8_t> source, unsigned channels, std::uint32_t width,
                     std::uint32_t height, float sine, float cosine, float cx, float cy,
                     std::span<std::uint8_t> target);

}  // namespace vb
