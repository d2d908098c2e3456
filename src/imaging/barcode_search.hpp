#pragma once
// Helpers of the second barcode pass. ZXing 1.4 as Debian builds it looks for
// Data Matrix symbols only along the middle row of the image it is given, and
// for Aztec symbols only around the image's centre point; the second pass
// therefore hands it strips and tiles placed so that every symbol of a page
// comes to lie at such a place.
#include <cstdint>
#include <vector>

#include "imaging/image.hpp"

namespace vb {

// Black (0) and white (255) by the mean of the surrounding 40 x 40 pixels, in
// the manner of ZXing's own local-average binariser; flat areas stay white.
Image binarise_locally(const Image& grey);

struct BullseyeCandidate {
  std::int32_t x;
  std::int32_t y;
  float module;  // estimated module size in pixels
};

// Centres of patterns that look like an Aztec bull's-eye (nine alternating
// runs of equal width through the centre, across and down) in a binarised
// image; at most `limit`, near-duplicates dropped.
std::vector<BullseyeCandidate> find_bullseyes(const Image& bits, std::size_t limit);

// A window of `bits` of the given size whose top-left corner lies at (left,
// top), which may reach beyond the image; the part outside is white.
Image padded_window(const Image& bits, std::int64_t left, std::int64_t top, std::uint32_t width, std::uint32_t height);

}  // namespace vb
