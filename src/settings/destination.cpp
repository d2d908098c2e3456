/*
 * Turns JSON into destinations and their enumerations, and gives back the texts of such values.
 * Each enumeration uses one name table in both directions, with the position of a name as the
 * enumerator's value.
 */
#include "settings/destination.hpp"

#include "core/arg_error.hpp"
#include "settings/destination_fields.hpp"

vb::Result<vb::OnExists> vb::json_read::Reader<vb::OnExists>::read(const Json& value) {
  const std::size_t index = VB_TRY(read_enum_index(value, EnumTraits<vb::OnExists>::names));
  // "rename" stands at index 1 and so becomes OnExists::rename.
  return static_cast<vb::OnExists>(index);
}

vb::Result<vb::SmtpSecurity> vb::json_read::Reader<vb::SmtpSecurity>::read(const Json& value) {
  const std::size_t index = VB_TRY(read_enum_index(value, EnumTraits<vb::SmtpSecurity>::names));
  return static_cast<vb::SmtpSecurity>(index);
}

vb::Result<vb::Destination> vb::json_read::Reader<vb::Destination>::read(const Json& value) {
  return vb::read_destination(value);
}

namespace vb {

std::string_view on_exists_name(OnExists value) {
  // A value outside the table makes at() throw instead of reading past its end.
  return json_read::EnumTraits<OnExists>::names.at(static_cast<std::size_t>(value));
}

std::string_view smtp_security_name(SmtpSecurity value) {
  return json_read::EnumTraits<SmtpSecurity>::names.at(static_cast<std::size_t>(value));
}

std::string_view destination_type(const Destination& destination) {
  // An Smtp destination has variant index 4, which selects "smtp"; reordering only one of the two
  // lists would mislabel kinds.
  return destination_type_names[destination.index()];
}

Result<std::vector<Destination>> read_destination_list(const Json& value) {
  return json_read::read<std::vector<Destination>>(value);
}

Result<Destination> read_destination_arg(const Json& arguments, std::string_view command) {
  constexpr std::string_view key = "dest";
  const auto found = arguments.find(key);  // end() for a value that is no object
  if (found == arguments.end()) return fail(invalid_args_text(key, command, missing_key_text(command, key)));
  auto destination = read_destination(*found);
  // A bad value is reported in the same form as a missing key, with the reader's own error inside.
  if (!destination) return fail(invalid_args_text(key, command, destination.error()));
  return destination;
}

}  // namespace vb
