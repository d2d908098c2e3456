#pragma once
#include <cstdint>

namespace vb {

// What a processed page is, and so how it is stored: colour and grey pages as
// JPEG, black-and-white (and halftone) pages, which hold only 0 and 255, as PNG.
enum class PageKind : std::uint8_t { Color = 0, Gray = 1, BlackWhite = 2 };

}  // namespace vb
