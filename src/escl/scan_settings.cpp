/*
 * Turns a profile and the scanner's capabilities into one ScanRequest: the settings XML to send,
 * plus the sizes and flags needed once pages come back. The input source is settled first, because
 * duplex, the area limits, rotation and centring all depend on it. The region then passes through
 * fixed stages: paper size, clip to the maximum, raise to the minimum, quarter turn. The request
 * records the size before the raise, while the XML carries the final one. Nothing is kept between
 * calls.
 */
#include "escl/scan_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/saturate.hpp"
#include "settings/profile.hpp"

namespace vb {
namespace {

// In 1/300 inch. A zero width stands for "no maximum known" wherever a Region is used as a limit.
struct Region {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Legal paper, the stand-in when the scanner states no maximum area.
constexpr Region fallback_max_region{2550, 4200};
// 10 mm comes to 118 units.
constexpr float min_custom_mm = 10;

bool lists(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

std::optional<Region> area_of(const std::map<std::string, std::array<std::uint32_t, 2>>& areas,
                              const std::string& source) {
  const auto it = areas.find(source);
  if (it == areas.end()) return std::nullopt;
  return Region{it->second[0], it->second[1]};
}

// A source the scanner doesn't list gives way to its first one: "Feeder" against a list of only
// "Platen" becomes "Platen", which also turns off duplex and rotation in build_request.
std::string input_source_for(const Profile& profile, const Capabilities& capabilities) {
  if (capabilities.sources.empty() || lists(capabilities.sources, profile.source)) return profile.source;
  return capabilities.sources.front();
}

// The scanner is asked only for colour or grey; bilevel pages are made from
// grey scans, and a dropout colour needs the colour scan.
std::string_view color_mode_for(const Profile& profile, const Capabilities& capabilities) {
  const ColourMode color = profile.color.kind();
  const bool wants_grey =
      color == ColourMode::grayscale8 || color == ColourMode::black_and_white1 || color == ColourMode::halftone;
  if (profile.dropout.kind() == Dropout::none && wants_grey && supports_grayscale(capabilities)) return "Grayscale8";
  return "RGB24";
}

// The nearest listed resolution; the list is ascending, so on a tie the lower
// one, being listed first, wins.
std::uint32_t resolution_for(std::uint32_t wanted, const std::vector<std::uint32_t>& listed) {
  if (listed.empty() || std::find(listed.begin(), listed.end(), wanted) != listed.end()) return wanted;
  std::uint32_t best = listed.front();
  // Widened to signed 64 bits, since 200 - 300 in unsigned arithmetic would wrap to a huge
  // distance.
  std::int64_t best_distance = std::llabs(std::int64_t{best} - std::int64_t{wanted});
  for (const std::uint32_t candidate : listed) {
    const std::int64_t distance = std::llabs(std::int64_t{candidate} - std::int64_t{wanted});
    // Strictly less, so the earlier entry keeps a tie: 250 wanted from 200 and 300 gives 200.
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

// NaN compares false with everything, so it needs its own test to end up at the minimum.
float custom_mm(float value) { return std::isnan(value) || value < min_custom_mm ? min_custom_mm : value; }

Region paper_region(const Profile& profile, Region max) {
  const PageSize size = profile.page_size.kind();
  switch (size.rule) {
    case PaperRule::max: return max.width != 0 ? max : fallback_max_region;
    // Full width, but at most 4200 units (14 inches) long: a maximum of 2550 x 10200 gives 2550 x
    // 4200.
    case PaperRule::automatic:
      return max.width != 0 ? Region{max.width, std::min(max.height, fallback_max_region.height)}
                            : fallback_max_region;
    case PaperRule::custom:
      return {three_hundredths_of_inch(custom_mm(profile.custom_w)),
              three_hundredths_of_inch(custom_mm(profile.custom_h))};
    case PaperRule::named: break;
  }
  return {three_hundredths_of_inch(size.paper.width_mm), three_hundredths_of_inch(size.paper.height_mm)};
}

// The text members are views, so the strings behind them must outlive the call that builds the
// document.
struct SettingsFields {
  std::string_view intent;
  std::uint32_t x_offset = 0;
  Region region;
  std::string_view input_source;
  bool duplex = false;
  std::string_view color_mode;
  std::uint32_t resolution = 0;
  bool format_ext = false;
};

// Content is written exactly as given, which lets finished elements be nested inside others.
void add_element(std::string& out, std::string_view name, std::string_view content) {
  out += '<';
  out += name;
  out += '>';
  out += content;
  out += "</";
  out += name;
  out += '>';
}

std::string scan_settings_document(const SettingsFields& f) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\""
      " xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\">";
  add_element(out, "pwg:Version", "2.0");
  add_element(out, "scan:Intent", f.intent);
  std::string region;
  // The "escl" prefix is what scanners expect here, undeclared as it is.
  add_element(region, "pwg:ContentRegionUnits", "escl:ThreeHundredthsOfInches");
  add_element(region, "pwg:XOffset", std::to_string(f.x_offset));
  add_element(region, "pwg:YOffset", "0");
  add_element(region, "pwg:Width", std::to_string(f.region.width));
  add_element(region, "pwg:Height", std::to_string(f.region.height));
  std::string regions;
  add_element(regions, "pwg:ScanRegion", region);
  add_element(out, "pwg:ScanRegions", regions);
  add_element(out, "pwg:InputSource", f.input_source);
  add_element(out, "scan:Duplex", f.duplex ? "true" : "false");
  add_element(out, "scan:ColorMode", f.color_mode);
  add_element(out, "scan:XResolution", std::to_string(f.resolution));
  add_element(out, "scan:YResolution", std::to_string(f.resolution));
  add_element(out, "pwg:DocumentFormat", "image/jpeg");
  if (f.format_ext) add_element(out, "scan:DocumentFormatExt", "image/jpeg");
  out += "</scan:ScanSettings>";
  return out;
}

}  // namespace

std::uint32_t three_hundredths_of_inch(float millimetres) {
  // 210 mm gives 2480.3, hence 2480; 297 mm gives 3507.9, hence 3508.
  const float value = millimetres / 25.4f * 300.0f;
  return round_saturate<std::uint32_t>(value);
}

ScanRequest build_request(const Profile& profile, const Capabilities& capabilities) {
  ScanRequest request;
  request.input_source = input_source_for(profile, capabilities);
  const bool from_feeder = request.input_source == "Feeder";
  request.duplex = from_feeder && two_sided(profile.sides.kind()) && capabilities.duplex;
  request.resolution = resolution_for(profile.resolution, capabilities.resolutions);

  const std::optional<Region> max_entry = area_of(capabilities.max, request.input_source);
  const Region max = max_entry.value_or(Region{});
  Region wanted = paper_region(profile, max);
  // Skipped without a known maximum, as clipping to zero would leave an empty region.
  if (max.width != 0) wanted = {std::min(wanted.width, max.width), std::min(wanted.height, max.height)};
  request.width = wanted.width;
  request.height = wanted.height;

  // Raised after the clip, so the minimum wins if the two conflict. A wanted 1000 x 600 with a
  // minimum of 1200 x 1200 is scanned at 1200 x 1200 and marked enlarged, while width and height
  // stay 1000 x 600.
  Region raised = wanted;
  if (const std::optional<Region> min = area_of(capabilities.min, request.input_source)) {
    raised = {std::max(wanted.width, min->width), std::max(wanted.height, min->height)};
  }
  request.enlarged = raised.width != wanted.width || raised.height != wanted.height;

  request.rotated = from_feeder && capabilities.adf_rotated;
  Region document = raised;
  if (request.rotated) {
    document = {raised.height, raised.width};
    // The swapped sides need their own clip: 2480 x 3508 turns into 3508 x 2480, and a maximum of
    // 2550 x 4200 cuts that to 2550 x 2480.
    if (max_entry) document = {std::min(document.width, max.width), std::min(document.height, max.height)};
  }
  std::uint32_t x_offset = 0;
  // The raise can push the width past the maximum; the last test then keeps the unsigned
  // subtraction from wrapping. A width of 1748 under a maximum of 2550 starts at 401.
  if (!request.rotated && from_feeder && capabilities.adf_center && max_entry && document.width <= max.width) {
    x_offset = (max.width - document.width) / 2;
  }

  request.settings = scan_settings_document({
      .intent = profile.intent.kind() == ScanIntent::photo ? "Photo" : "Document",
      .x_offset = x_offset,
      .region = document,
      .input_source = request.input_source,
      .duplex = request.duplex,
      .color_mode = color_mode_for(profile, capabilities),
      .resolution = request.resolution,
      .format_ext = capabilities.format_ext,
  });
  return request;
}

}  // namespace vb
