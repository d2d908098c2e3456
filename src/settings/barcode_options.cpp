/*
 * Reads barcode options from JSON through the generic record reader, guided by a table that ties
 * each key to a member.
 */
#include "settings/barcode_options.hpp"

#include "settings/readers.hpp"

template <>
struct vb::json_read::RecordTraits<vb::BarcodeOptions> {
  using R = vb::BarcodeOptions;
  static constexpr std::string_view name = "BarcodeOptions";
  static constexpr bool array_form = true;
  // The order is also the array form: [["x"], 1600] sets formats, then max_dim.
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::formats>("formats"),
      field<&R::max_dim>("max_dim"),
  });
};

vb::Result<vb::BarcodeOptions> vb::json_read::Reader<vb::BarcodeOptions>::read(const Json& value) {
  return read_record<vb::BarcodeOptions>(value);
}

namespace vb {

Result<BarcodeOptions> read_barcode_options(const Json& value) { return json_read::read<BarcodeOptions>(value); }

}  // namespace vb
