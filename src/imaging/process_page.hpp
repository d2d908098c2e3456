#pragma once
#include <optional>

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

}  // namespace vb
