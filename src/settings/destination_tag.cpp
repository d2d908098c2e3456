// Reading a destination: the tag "type" selects the kind before any setting is
// looked at, so a bad tag is reported even when the settings are bad too.
#include <span>
#include <utility>

#include "settings/destination.hpp"
#include "settings/destination_fields.hpp"

namespace vb {
namespace {

constexpr std::string_view tag_key = "type";

static_assert(destination_type_names.size() == std::variant_size_v<Destination>);

std::string expected_count(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

// The settings that follow the tag in the array form, in declaration order.
template <class Kind>
Result<Kind> read_positional(std::span<const Json> values) {
  const auto& fields = json_read::RecordTraits<Kind>::fields;
  Kind kind{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i == fields.size()) return fail(json_read::length_message(values.size(), expected_count(fields.size())));
    VB_TRY(fields[i].read(values[i], kind));
  }
  return kind;
}

// In the object form the tag stays in the object: "type" is no key of any
// kind, so it is skipped there like the front end's own keys.
template <class Kind>
Result<Destination> read_kind(const Json& value) {
  if (value.is_object()) return Destination(VB_TRY(json_read::read_record<Kind>(value)));
  const auto& elements = value.get_ref<const Json::array_t&>();
  return Destination(VB_TRY(read_positional<Kind>(std::span(elements).subspan(1))));
}

using KindReader = Result<Destination> (*)(const Json& value);

template <std::size_t... I>
constexpr std::array<KindReader, sizeof...(I)> kind_readers(std::index_sequence<I...>) {
  return {&read_kind<std::variant_alternative_t<I, Destination>>...};
}

constexpr auto readers_by_tag = kind_readers(std::make_index_sequence<std::variant_size_v<Destination>>{});

}  // namespace

Result<Destination> read_destination(const Json& value) {
  const Json* tag = nullptr;
  if (value.is_object()) {
    if (const auto found = value.find(tag_key); found != value.end()) tag = &*found;
  } else if (value.is_array()) {
    if (!value.empty()) tag = &value.front();
  } else {
    return fail(json_read::type_message(value, "internally tagged enum Destination"));
  }
  if (tag == nullptr) return fail(json_read::missing_field(tag_key));
  if (!tag->is_string()) return fail(json_read::type_message(*tag, "variant identifier"));
  const std::string& name = tag->get_ref<const std::string&>();
  for (std::size_t i = 0; i < destination_type_names.size(); ++i) {
    if (destination_type_names[i] == name) return readers_by_tag[i](value);
  }
  return fail(json_read::unknown_variant(name, destination_type_names));
}

}  // namespace vb
