#include "escl/scan_settings.hpp"
#include "settings/profile.hpp"
#include "settings/profile_choices.hpp"

namespace vb {

ImageOptions image_options_from_profile(const Profile& profile, float resolution, std::string_view input_source) {
  ImageOptions options;
  // The profile's colour is kept even when the scanner was asked for grey or
  // colour: the processing makes bilevel pages from those.
  options.color = profile.color;
  options.halftone = profile.halftone;
  options.background = profile.background;
  options.dropout = profile.dropout;
  options.edges = profile.edges;
  options.brightness = profile.brightness;
  options.contrast = profile.contrast;
  options.dpi = resolution;
  options.blank_margin = profile.blank_margin;
  options.blank_test = profile.remove_blank || split_mode(profile.split) == SplitMode::blank;
  options.blank_sensitivity = profile.blank_sensitivity;
  options.despeckle = profile.despeckle;
  options.deskew = profile.deskew;
  options.document_intent = profile.intent != "Photo";
  options.detect_size = profile.page_size == "Auto";
  options.from_feeder = input_source == "Feeder";
  options.black_edges = profile.edge_fill == "black";
  options.threshold = profile.threshold;
  return options;
}

}  // namespace vb
