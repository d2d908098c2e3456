#pragma once
#include <functional>
#include <optional>
#include <string_view>

#include "imaging/image.hpp"
#include "imaging/image_options.hpp"
#include "imaging/page_kind.hpp"

namespace vb {

struct ProcessedPage {
  Image image;  // RGB for Color, grey for Gray, grey of 0 and 255 for BlackWhite
  PageKind kind = PageKind::Color;
};

// One scanned page cleaned up and converted as the options say, or none when
// the blank test drops it. Pure; reports no errors.
std::optional<ProcessedPage> process_page_image(const ImageOptions& options, Image page);

// The same, telling `step_done` the name of each step right after it ran
// ("blank", "dropout", "edges", "paper_crop", "deskew", "borders",
// "paper_white", "background", "brightness_contrast", "colour"), so that a
// caller can time the steps.
using StepObserver = std::function<void(std::string_view step)>;
std::optional<ProcessedPage> process_page_image(const ImageOptions& options, Image page,
                                                const StepObserver& step_done);

}  // namespace vb
