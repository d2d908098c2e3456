/*
 * Runs a scanned page through a chain of optional clean-up steps, then converts it to colour, grey
 * or black and white. One working image is moved from step to step, so each step sees what the
 * earlier ones left and their order shapes the result. Cropping and deskewing come before the tone
 * changes, and the output kind is chosen last, from the cleaned pixels. Only the blank test can
 * end the run early, with no page.
 */
#include "imaging/process_page.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/saturate.hpp"
#include "imaging/blank.hpp"
#include "imaging/borders.hpp"
#include "imaging/colour.hpp"
#include "imaging/convert.hpp"
#include "imaging/deskew.hpp"
#include "imaging/despeckle.hpp"
#include "imaging/halftone.hpp"
#include "imaging/paper_crop.hpp"
#include "imaging/threshold.hpp"
#include "imaging/tone.hpp"

namespace vb {

namespace {

// The channel each dropout colour keeps.
constexpr std::array<std::pair<Dropout, unsigned>, 3> dropout_channels{{
    {Dropout::red, 0},
    {Dropout::green, 1},
    {Dropout::blue, 2},
}};

constexpr float mm_per_inch = 25.4f;
// 5 mm at one dot per inch: dark scanner borders are at most this wide.
constexpr float border_limit_per_dpi = 0.19685039f;
// Above this share of coloured pixels "Auto" keeps colour; below the second,
// "RGB24" document scans fall back to grey.
constexpr float auto_colour_share = 0.005f;
constexpr float document_colour_share = 0.0005f;

enum class ColourResult { colour, grey, threshold, halftone };

// A coloured share of 0.001 gives grey under automatic, which needs more than 0.005, but stays
// colour under rgb24 even with document_intent, which falls back only below 0.0005.
ColourResult colour_result(const ImageOptions& options, const Image& working) {
  switch (options.color) {
    case ColourMode::automatic:
      return color_fraction(working) > auto_colour_share ? ColourResult::colour : ColourResult::grey;
    case ColourMode::rgb24:
      return options.document_intent && color_fraction(working) < document_colour_share ? ColourResult::grey
                                                                                        : ColourResult::colour;
    case ColourMode::grayscale8: return ColourResult::grey;
    case ColourMode::black_and_white1: return ColourResult::threshold;
    case ColourMode::halftone: return ColourResult::halftone;
    case ColourMode::other: break;
  }
  return ColourResult::colour;
}

// 10 mm at 300 dpi is 300 * (10 / 25.4) = 118.1, so 118 pixels; a negative width saturates to 0.
std::uint32_t mm_to_pixels(float mm, float dpi) { return round_saturate<std::uint32_t>(dpi * (mm / mm_per_inch)); }

Bands edge_bands(const ImageOptions& options) {
  const auto& [top, left, right, bottom] = options.edges;
  return {mm_to_pixels(top, options.dpi), mm_to_pixels(left, options.dpi), mm_to_pixels(right, options.dpi),
          mm_to_pixels(bottom, options.dpi)};
}

ProcessedPage bilevel(const ImageOptions& options, Image grey, ColourResult result) {
  if (result == ColourResult::threshold) {
    // A threshold of 0 selects Otsu's level. It is read before grey is moved away; inside the call
    // below, the move could happen first.
    const std::uint8_t level = options.threshold != 0 ? options.threshold : otsu_threshold(grey);
    grey = threshold_page(std::move(grey), level);
  } else {
    grey = dither_page(std::move(grey), options.halftone == Halftone::bayer);
  }
  if (options.despeckle) grey = despeckle_bilevel(grey);
  return {std::move(grey), PageKind::BlackWhite};
}

ProcessedPage colour_mode(const ImageOptions& options, Image working) {
  const ColourResult result = colour_result(options, working);
  switch (result) {
    case ColourResult::colour:
      // A grey page stays grey even when colour was chosen, because PageKind::Color promises RGB
      // samples.
      if (working.format == PixelFormat::grey8) return {std::move(working), PageKind::Gray};
      return {to_rgb(std::move(working)), PageKind::Color};
    case ColourResult::grey:
      return {to_grey(std::move(working)), PageKind::Gray};
    case ColourResult::threshold:
    case ColourResult::halftone:
      break;
  }
  return bilevel(options, to_grey(std::move(working)), result);
}

}  // namespace

std::optional<ProcessedPage> process_page_image(const ImageOptions& options, Image page) {
  // Steps call the observer without testing it, and an empty std::function would throw, hence a
  // lambda that does nothing.
  return process_page_image(options, std::move(page), [](std::string_view) {});
}

std::optional<ProcessedPage> process_page_image(const ImageOptions& options, Image page,
                                                const StepObserver& step_done) {
  if (options.blank_test) {
    const bool blank = is_blank_page(page, options.blank_sensitivity, options.blank_margin);
    step_done("blank");
    if (blank) return std::nullopt;
  }
  Image working = std::move(page);

  for (const auto& [dropout, channel] : dropout_channels) {
    if (options.dropout != dropout) continue;
    working = extract_channel(working, channel);
    step_done("dropout");
  }

  if (std::ranges::any_of(options.edges, [](float mm) { return mm > 0.0f; })) {
    // One positive edge is enough to get here. The bands count from the edges of the full scan, so
    // they must be filled before the crop moves those edges.
    working = fill_borders(std::move(working), edge_bands(options), options.black_edges);
    step_done("edges");
  }

  if (options.detect_size) {
    working = crop_to_paper(std::move(working), options.from_feeder);
    step_done("paper_crop");
  }

  if (options.deskew) {
    working = deskew_page(std::move(working));
    step_done("deskew");
  }

  if (options.detect_size) {
    // At 300 dpi this allows bands of up to 59 pixels. The search runs on the cropped and
    // straightened page.
    const auto limit = saturate_cast<std::uint32_t>(options.dpi * border_limit_per_dpi);
    const Bands borders = find_dark_borders(working, limit);
    if (borders.any()) working = fill_borders(std::move(working), borders, false);
    step_done("borders");
  }

  if (options.document_intent) {
    working = paper_white_levels(std::move(working));
    step_done("paper_white");
  }

  if (options.background != Background::none) {
    // The paper level is measured on the image passed in, so after paper_white_levels it starts
    // from paper that may already be lifted.
    working = clean_background(std::move(working), options.background == Background::remove);
    step_done("background");
  }

  if (options.brightness != 0 || options.contrast != 0) {
    working = adjust_brightness_contrast(std::move(working), options.brightness, options.contrast);
    step_done("brightness_contrast");
  }

  ProcessedPage result = colour_mode(options, std::move(working));
  step_done("colour");
  return result;
}

}  // namespace vb
