#pragma once
// Rounding of a computed sample value to 8 bits in the inner loops of the
// full-page passes: the same result as round_saturate<std::uint8_t> (halves
// away from zero, NaN 0, saturated to 0..255) without a library call per sample.
#include <cstdint>

namespace vb {

inline std::uint8_t round_to_sample(float value) {
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 255.0f) return 255;
  // value + 0.5 is exact in double for every float below 256, so truncating it
  // rounds halves up, which for positive values is away from zero.
  return static_cast<std::uint8_t>(static_cast<double>(value) + 0.5);
}

}  // namespace vb
