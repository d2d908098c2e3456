#pragma once
// What a scan asks the scanner for, and how its pages are treated afterwards,
// both derived once per scan from the profile and the scanner's capabilities.
// Neither step fails: whatever the scanner lacks is replaced by the nearest
// thing it offers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "escl/capabilities.hpp"
#include "imaging/image_options.hpp"
#include "settings/profile_choices.hpp"

namespace vb {

struct Profile;

struct ScanRequest {
  std::string input_source;  // "Platen" or "Feeder" (other text only when the scanner lists no sources)
  std::string settings;      // the ScanSettings document, one line
  bool enlarged = false;     // the region was raised to the scanner's minimum
  std::uint32_t width = 0;   // wanted region in 1/300 inch, before the raise and the feeder swap
  std::uint32_t height = 0;
  std::uint32_t resolution = 0;  // dpi, both directions
  bool duplex = false;
  bool rotated = false;  // the feeder delivers pages a quarter turned
};

// The named paper sizes are those the profile's `page_size` is decoded by.
inline constexpr const auto& ESCL_PAPER_SIZES = PAPER_SIZES;

// Millimetres in the scanner's 1/300 inch, rounded half away from zero in
// single precision; negative or NaN gives 0, huge values the 32-bit maximum.
std::uint32_t three_hundredths_of_inch(float millimetres);

ScanRequest build_request(const Profile& profile, const Capabilities& capabilities);

ImageOptions image_options_from_profile(const Profile& profile, float resolution, std::string_view input_source);

}  // namespace vb
