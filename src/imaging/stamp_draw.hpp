#pragma once
// Drawing one line of stamp text into a page image.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "imaging/image.hpp"

namespace vb {

// The stamp settings that decide how the text looks and where it goes.
struct StampStyle {
  std::string font;  // path of a font file; empty selects a built-in face
  float size = 12;   // points
  std::string color = "#000000";
  bool bold = false;
  bool italic = false;
  std::string position = "top_right";
  std::array<float, 2> offset_mm = {10, 10};
  std::uint32_t rotation = 0;  // clockwise degrees; only quarter turns act
};

struct StampColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// "#RRGGBB" with white space around and any number of leading '#', or
// "err.stamp_color".
Result<StampColor> parse_stamp_color(std::string_view color);

// The page with `text` drawn on it at `dpi`, or "err.stamp_color" /
// "err.stamp_font". A text of nothing but white space returns the page as it is.
// A grey page stays grey; any other page comes back as RGB.
Result<Image> draw_stamp(Image page, const StampStyle& style, std::string_view text, float dpi);

// The blend rules: a mask coverage m gives the weight t = m / 255.
std::uint8_t blend_gray_pixel(std::uint8_t pixel, std::uint8_t grey, float weight);
void blend_rgb(std::uint8_t* pixel, StampColor color, float weight);
// A glyph's coverage byte enters the mask only where it is larger (overlapping
// glyphs keep the maximum).
inline void blend_glyph_coverage(std::uint8_t& mask, std::uint8_t coverage) {
  if (coverage > mask) mask = coverage;
}

}  // namespace vb
