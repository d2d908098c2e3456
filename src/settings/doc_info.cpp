/*
 * Turns JSON into document information and custom fields: one table per record pairs keys with
 * members, each Reader hands its record type to read_record, and the free functions enter through
 * json_read::read. The list reader has no table of its own and relies on the one for a single
 * field.
 */
#include "settings/doc_info.hpp"

#include "settings/readers.hpp"

template <>
struct vb::json_read::RecordTraits<vb::DocInfo> {
  using R = vb::DocInfo;
  static constexpr std::string_view name = "DocInfo";
  static constexpr bool array_form = true;
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::title>("title"),
      field<&R::author>("author"),
      field<&R::subject>("subject"),
      field<&R::keywords>("keywords"),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::Field> {
  using R = vb::Field;
  static constexpr std::string_view name = "Field";
  static constexpr bool array_form = true;
  // The qualified name picks the toolkit's descriptor template, not the record vb::Field that is
  // being described.
  static constexpr auto fields = std::to_array<json_read::Field<R>>({
      field<&R::name>("name"),
      field<&R::value>("value"),
  });
};

vb::Result<vb::DocInfo> vb::json_read::Reader<vb::DocInfo>::read(const Json& value) {
  return read_record<vb::DocInfo>(value);
}

vb::Result<vb::Field> vb::json_read::Reader<vb::Field>::read(const Json& value) {
  return read_record<vb::Field>(value);
}

namespace vb {

Result<DocInfo> read_doc_info(const Json& value) { return json_read::read<DocInfo>(value); }

Result<Field> read_xml_field(const Json& value) { return json_read::read<Field>(value); }

Result<std::vector<Field>> read_xml_field_list(const Json& value) { return json_read::read<std::vector<Field>>(value); }

}  // namespace vb
