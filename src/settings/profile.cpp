/*
 * Maps a JSON profile onto the Profile struct through one table of keys and members. Reading
 * enters at profile_from_value, goes through the Reader and ends in read_record;
 * profile_field_index searches the same table, so field numbers follow the rows used for reading.
 * Default values come from the struct's own initialisers.
 */
#include "settings/profile.hpp"

#include "settings/readers.hpp"

template <>
struct vb::json_read::RecordTraits<vb::Profile> {
  using R = vb::Profile;
  static constexpr std::string_view name = "Profile";
  static constexpr bool array_form = true;
  // A row's place is its field number: intent is 0, folder 31 and destinations 43. An array
  // profile fills the members by these same positions.
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::intent>("intent"),
      field<&R::sides>("sides"),
      field<&R::page_size>("page_size"),
      field<&R::custom_w>("custom_w"),
      field<&R::custom_h>("custom_h"),
      field<&R::deskew>("deskew"),
      field<&R::source>("source"),
      field<&R::color>("color"),
      field<&R::halftone>("halftone"),
      field<&R::threshold>("threshold"),
      field<&R::brightness>("brightness"),
      field<&R::contrast>("contrast"),
      field<&R::background>("background"),
      field<&R::dropout>("dropout"),
      field<&R::despeckle>("despeckle"),
      field<&R::resolution>("resolution"),
      field<&R::remove_blank>("remove_blank"),
      field<&R::blank_sensitivity>("blank_sensitivity"),
      field<&R::blank_margin>("blank_margin"),
      field<&R::edges>("edges"),
      field<&R::edge_fill>("edge_fill"),
      field<&R::merge_duplex>("merge_duplex"),
      field<&R::file_type>("file_type"),
      field<&R::quality>("quality"),
      field<&R::chroma>("chroma"),
      field<&R::tiff_compression>("tiff_compression"),
      field<&R::separate_pages>("separate_pages"),
      field<&R::split>("split"),
      field<&R::split_pages>("split_pages"),
      field<&R::split_side>("split_side"),
      field<&R::send_to>("send_to"),
      path_field<&R::folder>("folder"),
      field<&R::on_exists>("on_exists"),
      field<&R::after_save>("after_save"),
      field<&R::pdf_info>("pdf_info"),
      field<&R::pdf_security>("pdf_security"),
      field<&R::pdfa>("pdfa"),
      field<&R::xml_sidecar>("xml_sidecar"),
      field<&R::xml_fields>("xml_fields"),
      field<&R::barcode>("barcode"),
      field<&R::barcode_drop_separator>("barcode_drop_separator"),
      field<&R::barcode_filename>("barcode_filename"),
      field<&R::stamp>("stamp"),
      field<&R::destinations>("destinations"),
  });
  // Compares counts alone: a missing or extra row stops the build, but two swapped rows compile
  // and silently change the array form and the numbers from profile_field_index.
  static_assert(fields.size() == vb::profile_field_count);
};

vb::Result<vb::Profile> vb::json_read::Reader<vb::Profile>::read(const Json& value) {
  return read_record<vb::Profile>(value);
}

namespace vb {

Profile profile_defaults() { return {}; }

Result<Profile> profile_from_value(const Json& value) { return json_read::read<Profile>(value); }

std::size_t profile_field_index(std::string_view key) {
  const auto& fields = json_read::RecordTraits<Profile>::fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  // One past the last valid index, so a caller must test for it before indexing: "sides" gives 1,
  // "Sides" gives 44.
  return profile_field_count;
}

Result<std::array<float, 4>> read_float4(const Json& value) { return json_read::read<std::array<float, 4>>(value); }

}  // namespace vb
