#include "shell/item.hpp"

namespace vb {

template <>
struct json_read::RecordTraits<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr bool array_form = true;
  static constexpr auto fields = std::to_array<Field<Item>>({
      field<&Item::id>("id", true),
      field<&Item::rot>("rot"),
      field<&Item::crop>("crop"),
      field<&Item::adj>("adj"),
  });
};

namespace json_read {

Result<Item> Reader<Item>::read(const Json& value) {
  // The id leads the array form and has no default, so an empty array is one
  // element short rather than a page without id.
  if (value.is_array() && value.empty()) return fail(length_message(0, "struct Item with 4 elements"));
  return read_record<Item>(value);
}

}  // namespace json_read

Result<std::optional<Crop>> read_crop_argument(const Json& arguments) {
  return json_read::read_key<std::optional<Crop>>(arguments, "crop");
}

Result<std::optional<Adjust>> read_adjust_argument(const Json& arguments) {
  return json_read::read_key<std::optional<Adjust>>(arguments, "adj");
}

}  // namespace vb
