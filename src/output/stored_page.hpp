#pragma once
// A kept page as the page session stores it and the document writer reads
// it: the session hands out its own record, so a save copies nothing of it.
#include <filesystem>
#include <vector>

#include "imaging/barcode_hit.hpp"
#include "imaging/page_kind.hpp"

namespace vb {

struct StoredPage {
  std::filesystem::path file;
  std::vector<BarcodeHit> barcodes;
  float dpi = 0;
  PageKind kind = PageKind::Color;
};

}  // namespace vb
