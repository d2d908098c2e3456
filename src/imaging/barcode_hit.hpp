#pragma once
#include <string>

namespace vb {

// One decoded barcode of a page: its value, its format's name ("qr_code") and
// its box in page pixels.
struct BarcodeHit {
  std::string text;
  std::string format;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
};

}  // namespace vb
