#pragma once
// Which barcodes a profile looks for, and at which working size.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_fwd.hpp"
#include "core/result.hpp"

namespace vb {

struct BarcodeOptions {
  std::vector<std::string> formats;  // empty: every supported format; unknown names are ignored
  std::uint32_t max_dim = 0;         // longest side of the detection image in pixels; 0 means 2400

  bool operator==(const BarcodeOptions&) const = default;
};

// A JSON object (by key) or array (by position).
Result<BarcodeOptions> read_barcode_options(const Json& value);

}  // namespace vb
