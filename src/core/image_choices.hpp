#pragma once
// What the profile's imaging and stamp choices mean, named here because page
// imaging acts on them but sits beside settings, not above it. The texts and
// how an unknown one is taken live with the profile (settings/profile_choices).
#include <cstdint>

namespace vb {

// The profile's `color`.
enum class ColourMode : std::uint8_t {
  automatic,         // "Auto": colour or grey by the share of coloured pixels
  rgb24,             // "RGB24": colour, a document scan with hardly any colour as grey
  grayscale8,        // "Grayscale8"
  black_and_white1,  // "BlackAndWhite1": threshold
  halftone,          // "Halftone": dither
  other,             // any other text: colour, without a colour test
};

// The profile's `halftone`: the dither used for "Halftone".
enum class Halftone : std::uint8_t { error_diffusion, bayer };

// The profile's `background` clean-up.
enum class Background : std::uint8_t { none, remove, smooth };

// The profile's `dropout`: the colour channel kept as the grey page. Any other
// text drops nothing, but is not "none" either: the scan still asks for colour.
enum class Dropout : std::uint8_t { none, red, green, blue, other };

// The stamp's `sides`: which pages of a two-sided document carry the stamp.
enum class StampSides : std::uint8_t { both, front, back };

}  // namespace vb
