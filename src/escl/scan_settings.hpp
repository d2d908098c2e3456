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

struct PaperSize {
  std::string_view name;
  float width_mm;
  float height_mm;
};

// "Max" is a row so the names match the front end's list, but it is handled
// before the table is consulted and never gives a size.
inline constexpr std::array<PaperSize, 23> ESCL_PAPER_SIZES{{
    {"A3", 297, 420},         {"A4", 210, 297},          {"A5", 148, 210},          {"A6", 105, 148},
    {"A7", 74, 105},          {"B4", 250, 353},          {"JISB4", 257, 364},       {"ISOB5", 176, 250},
    {"JISB5", 182, 257},      {"ISOB6", 125, 176},       {"Letter", 215.9f, 279.4f}, {"Legal", 215.9f, 355.6f},
    {"Executive", 184.2f, 266.7f}, {"Statement", 139.7f, 215.9f}, {"Ledger", 279.4f, 431.8f},
    {"Tabloid", 279.4f, 431.8f}, {"USCheck", 69.9f, 152.4f}, {"Photo9x13", 89, 127}, {"Photo10x15", 102, 152},
    {"Photo13x18", 127, 178}, {"Photo20x25", 203, 254}, {"BusinessCard", 55, 85}, {"Max", 0, 0},
}};

// Millimetres in the scanner's 1/300 inch, rounded half away from zero in
// single precision; negative or NaN gives 0, huge values the 32-bit maximum.
std::uint32_t three_hundredths_of_inch(float millimetres);

ScanRequest build_request(const Profile& profile, const Capabilities& capabilities);

ImageOptions image_options_from_profile(const Profile& profile, float resolution, std::string_view input_source);

}  // namespace vb
