#pragma once
// The viewer's edits of one page, applied whenever a page image is made for
// the screen, the text recognition or a saved file; the stored file is never
// changed.
#include <array>
#include <cstdint>
#include <optional>

#include "imaging/image.hpp"
#include "imaging/rotate_and_crop.hpp"

namespace vb {

// Brightness and contrast, each -100..100 from the front end; [0, 0] is none.
using Adjust = std::array<std::int32_t, 2>;

struct PageEdit {
  std::int32_t rot = 0;
  std::optional<Crop> crop;  // x, y, w, h as fractions of the turned page
  Adjust adj{0, 0};

  bool operator==(const PageEdit&) const = default;
};

// Whether the edit can change the page (a full turn is no edit).
bool changes_page(const PageEdit& edit);

// Brightness and contrast first, then the turn and the crop.
Image apply_page_edit(Image image, const PageEdit& edit);

}  // namespace vb
