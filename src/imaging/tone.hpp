#pragma once
// Tone changes of a page image. Every change is one 256-entry table applied with
// one look-up per sample; grey pages stay grey, RGB pages stay RGB.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/image.hpp"

namespace vb {

using LookupTable = std::array<std::uint8_t, 256>;

// Every sample replaced by its table entry, in place.
Image apply_lookup_table(Image image, const LookupTable& table);

// Brightness and contrast are used within -100..100 (clamped); entries truncated.
LookupTable brightness_contrast_table(std::int32_t brightness, std::int32_t contrast);
Image adjust_brightness_contrast(Image image, std::int32_t brightness, std::int32_t contrast);

// Stretches the paper level (90th percentile of the 600-pixel copy, at least
// 64) to white; `remove` also whitens every stretched value above 225.
LookupTable background_table(std::uint8_t paper_level, bool remove);
Image clean_background(Image image, bool remove);

// Lifts the paper to white from the brightest 40 percent of the 600-pixel copy;
// a page without bright paper is returned unchanged.
Image paper_white_levels(Image image);

struct LumaPixel {
  std::uint32_t luma;  // ⌊(299 R + 587 G + 114 B) / 1000⌋
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};

std::vector<LumaPixel> luma_pixel_list(std::span<const std::uint8_t> rgb);

// Paper white of one channel (0 R, 1 G, 2 B): the median less 16, at least 128.
// `pixels` must not be empty.
float median_threshold(std::span<const LumaPixel> pixels, unsigned channel);

std::array<LookupTable, 3> white_point_tables(float white_r, float white_g, float white_b);

}  // namespace vb
