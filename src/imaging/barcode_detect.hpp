#pragma once
// Finding every barcode on a page.
#include <vector>

#include "imaging/barcode_formats.hpp"
#include "imaging/barcode_hit.hpp"
#include "imaging/image.hpp"

namespace vb {

// The barcodes of the requested formats on `page`, top to bottom and then left
// to right, one hit per text and format, boxes in page pixels. Never fails: no
// barcodes, an empty request and a decoder failure all give an empty list.
std::vector<BarcodeHit> detect_barcodes(const Image& page, const BarcodeQuery& query);

}  // namespace vb
