#pragma once
// Float-to-integer conversion without undefined behaviour: NaN gives 0, values
// beyond the target's range give its bound, everything else is truncated toward
// zero (saturate_cast) or rounded half away from zero (round_saturate).
#include <cmath>
#include <concepts>
#include <limits>

namespace vb {

template <std::integral T>
constexpr T saturate_cast(double value) {
  if (std::isnan(value)) return 0;
  constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
  // max() may round up when converted (2^64 for u64), so compare with >=.
  constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
  if (value <= low) return std::numeric_limits<T>::min();
  if (value >= high) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

template <std::integral T>
constexpr T round_saturate(double value) {
  return saturate_cast<T>(std::round(value));
}

// Narrowing to f32 the way the settings readers need it: values beyond the
// f32 range become infinity of the same sign instead of undefined behaviour.
constexpr float to_f32(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > static_cast<double>(std::numeric_limits<float>::max()) ||
      value < -static_cast<double>(std::numeric_limits<float>::max())) {
    // Values that round to the largest finite f32 still do so.
    const double limit = 3.4028235677973366e38;  // halfway to the next power
    if (value >= limit) return std::numeric_limits<float>::infinity();
    if (value <= -limit) return -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

}  // namespace vb
