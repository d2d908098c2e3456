/*
 * Builds a linear brightness and contrast table and applies it to the page; contrast pivots on
 * 128, which stays put at brightness 0.
 */
#include <algorithm>

#include "core/saturate.hpp"
#include "imaging/tone.hpp"

namespace vb {

LookupTable brightness_contrast_table(std::int32_t brightness, std::int32_t contrast) {
  const std::int32_t b = std::clamp(brightness, -100, 100);
  const std::int32_t c = std::clamp(contrast, -100, 100);
  const float k = static_cast<float>(c + 100) / 100.0f;
  const float offset = static_cast<float>(b) * 1.28f;
  LookupTable table{};
  for (int i = 0; i < 256; ++i) {
    // Contrast 50 gives k = 1.5, so 200 becomes 236; brightness 10 adds 12.8, and 248.8 is stored
    // as 248.
    const float value = ((static_cast<float>(i - 128) * k + 128.0f) + offset);
    table[i] = saturate_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
  }
  return table;
}

Image adjust_brightness_contrast(Image image, std::int32_t brightness, std::int32_t contrast) {
  return apply_lookup_table(std::move(image), brightness_contrast_table(brightness, contrast));
}

}  // namespace vb
