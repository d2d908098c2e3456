/*
 * Maps a query's format names to table bits; a list holding only unknown names gives an empty set,
 * not all.
 */
#include "imaging/barcode_formats.hpp"

namespace vb {

BarcodeFormatSet requested_barcode_formats(const BarcodeQuery& query) {
  BarcodeFormatSet set;
  if (query.formats.empty()) return set.set();
  for (const std::string& wanted : query.formats) {
    for (std::size_t i = 0; i < barcode_format_names.size(); ++i) {
      if (barcode_format_names[i].name == wanted) set.set(i);
    }
  }
  return set;
}

}  // namespace vb
