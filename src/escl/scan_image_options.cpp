#include "escl/scan_settings.hpp"
#include "settings/profile.hpp"
#include "settings/profile_choices.hpp"

namespace vb {

ImageOptions image_options_from_profile(const Profile& profile, float resolution, std::string_view input_source) {
  ImageOptions options;
  // The profile's colour is kept even when the scanner was asked for grey or
  // colour: the processing makes bilevel pages from those.
  options.color = profile.color.kind();
  options.halftone = profile.halftone.kind();
  options.background = profile.background.kind();
  options.dropout = profile.dropout.kind();
  options.edges = profile.edges;
  options.brightness = profile.brightness;
  options.contrast = profile.contrast;
  options.dpi = resolution;
  options.blank_margin = profile.blank_margin;
  options.blank_test = profile.remove_blank || profile.split.kind() == SplitMode::blank;
  options.blank_sensitivity = profile.blank_sensitivity;
  options.despeckle = profile.despeckle;
  options.deskew = profile.deskew;
  options.document_intent = profile.intent.kind() == ScanIntent::document;
  options.detect_size = profile.page_size.kind().rule == PaperRule::automatic;
  options.from_feeder = input_source == "Feeder";
  options.black_edges = profile.edge_fill.kind() == EdgeFill::black;
  options.threshold = profile.threshold;
  return options;
}

}  // namespace vb
