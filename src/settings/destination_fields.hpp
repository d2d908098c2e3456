/*
 * Describes, at compile time, how each destination struct and enumeration is read from JSON, as
 * specialisations of the reader's trait templates. A record's table pairs each key with the
 * function that fills the member, and the order of the rows is also the order of the array form,
 * so it has to follow the struct declarations. Paperless ids go through readers of their own,
 * which turn floating-point numbers into missing ids and note the key in the record.
 */
#pragma once
// Key tables of the eight destination kinds and of their enumerations, shared
// by the destination readers of this folder.
#include "settings/readers.hpp"

template <>
struct vb::json_read::EnumTraits<vb::OnExists> {
  // In the order of the enumerators: overwrite is 0, rename is 1.
  static constexpr std::array<std::string_view, 2> names{"overwrite", "rename"};
};

template <>
struct vb::json_read::EnumTraits<vb::SmtpSecurity> {
  // Same order as SmtpSecurity: starttls, tls, none.
  static constexpr std::array<std::string_view, 3> names{"starttls", "tls", "none"};
};

template <>
struct vb::json_read::RecordTraits<vb::Folder> {
  using R = vb::Folder;
  static constexpr std::string_view name = "Folder";
  static constexpr bool array_form = true;
  static constexpr auto fields = std::to_array<Field<R>>({
      path_field<&R::path>("path"),
      field<&R::on_exists>("on_exists"),
  });
};

namespace vb::paperless_fields {

// The window holds numbers as doubles, and an id beyond 2^53 came back from
// it as a nearby floating-point number. Such a number reads as no id (and is
// noted, for the delivery to refuse) instead of making the whole profile,
// and so every scan with it, unreadable.
inline constexpr std::array<std::string_view, 4> id_keys{"correspondent", "document_type", "storage_path", "tags"};

// Keeps just the first key noted; later ones leave it as it is. `key` is an index into id_keys.
inline void note_inexact(Paperless& record, std::size_t key) {
  if (record.inexact_id.empty()) record.inexact_id = id_keys[key];
}

// Reads one optional id. The integer 5 is stored as 5, but 5.0 counts as inexact too: the member
// becomes empty, the key is noted and reading goes on. Other values go to the ordinary reader, and
// its failure is passed on.
template <auto Member, std::size_t Key>
Status read_id(const Json& value, Paperless& record) {
  if (value.is_number_float()) {
    note_inexact(record, Key);
    record.*Member = std::nullopt;
    return {};
  }
  record.*Member = VB_TRY(json_read::read<std::optional<std::uint64_t>>(value));
  return {};
}

// Reads the tag list, leaving out the inexact elements: [3, 7.0, 9] gives the tags 3 and 9 and
// notes "tags". An element the integer reader refuses fails the whole list.
template <std::size_t Key>
Status read_ids(const Json& value, Paperless& record) {
  if (!value.is_array()) return fail(json_read::type_message(value, "a sequence"));
  // Elements are appended below, so tags already in the record would otherwise stay in front of
  // the new ones.
  record.tags.clear();
  for (const Json& element : value) {
    if (element.is_number_float()) note_inexact(record, Key);
    else record.tags.push_back(VB_TRY(json_read::read<std::uint64_t>(element)));
  }
  return {};
}

}  // namespace vb::paperless_fields

template <>
struct vb::json_read::RecordTraits<vb::Paperless> {
  using R = vb::Paperless;
  static constexpr std::string_view name = "Paperless";
  static constexpr bool array_form = true;
  // The number given to read_id and read_ids must be the position of the row's own key in id_keys,
  // or a delivery would name the wrong key. archive_serial_number is not in id_keys and takes the
  // plain reader. inexact_id has no row, because the id readers set it and it is no key of the
  // JSON.
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::url>("url"),
      field<&R::token_secret>("token_secret"),
      field<&R::title>("title"),
      field<&R::created>("created"),
      {"correspondent", &paperless_fields::read_id<&R::correspondent, 0>},
      {"document_type", &paperless_fields::read_id<&R::document_type, 1>},
      {"storage_path", &paperless_fields::read_id<&R::storage_path, 2>},
      {"tags", &paperless_fields::read_ids<3>},
      field<&R::archive_serial_number>("archive_serial_number"),
      field<&R::wait>("wait"),
      field<&R::wait_secs>("wait_secs"),
      field<&R::insecure>("insecure"),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::WebDav> {
  using R = vb::WebDav;
  static constexpr std::string_view name = "WebDav";
  static constexpr bool array_form = true;
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::url>("url"),
      field<&R::user>("user"),
      field<&R::password_secret>("password_secret"),
      field<&R::on_exists>("on_exists"),
      field<&R::insecure>("insecure"),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::Sftp> {
  using R = vb::Sftp;
  static constexpr std::string_view name = "Sftp";
  static constexpr bool array_form = true;
  // In the array form the position alone decides: after the tag "sftp" come host, port, user and
  // so on. Moving a row would give stored arrays another meaning.
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::host>("host"),
      field<&R::port>("port"),
      field<&R::user>("user"),
      field<&R::password_secret>("password_secret"),
      path_field<&R::key_path>("key_path"),
      field<&R::key_passphrase_secret>("key_passphrase_secret"),
      path_field<&R::folder>("folder"),
      field<&R::host_key>("host_key"),
      field<&R::on_exists>("on_exists"),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::Smtp> {
  using R = vb::Smtp;
  static constexpr std::string_view name = "Smtp";
  static constexpr bool array_form = true;
  // `security` is read by its name through the EnumTraits above, so that specialisation has to be
  // declared before this table.
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::host>("host"),
      field<&R::port>("port"),
      field<&R::security>("security"),
      field<&R::user>("user"),
      field<&R::password_secret>("password_secret"),
      field<&R::from>("from"),
      field<&R::to>("to"),
      field<&R::subject>("subject"),
      field<&R::body>("body"),
      field<&R::insecure>("insecure"),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::Printer> {
  using R = vb::Printer;
  static constexpr std::string_view name = "Printer";
  static constexpr bool array_form = true;
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::name>("name"),
      field<&R::copies>("copies"),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::Program> {
  using R = vb::Program;
  static constexpr std::string_view name = "Program";
  static constexpr bool array_form = true;
  static constexpr auto fields = std::to_array<Field<R>>({
      path_field<&R::path>("path"),
      field<&R::args>("args"),
      field<&R::wait>("wait"),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::Mail> {
  static constexpr std::string_view name = "Mail";
  static constexpr bool array_form = true;
  // Mail has no settings, so its array form is the tag alone. The type is spelled out because
  // std::to_array cannot make an array without elements.
  static constexpr std::array<Field<vb::Mail>, 0> fields{};
};
