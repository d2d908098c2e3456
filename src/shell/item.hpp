#pragma once
// One entry of the page list the front end sends: a stored page with the
// viewer's edits, or (id 0) a document separator.
#include <array>
#include <cstdint>
#include <optional>

#include "core/json_read.hpp"
#include "imaging/page_edit.hpp"

namespace vb {

struct Item {
  std::uint32_t id = 0;
  std::int32_t rot = 0;
  std::optional<Crop> crop;
  Adjust adj{0, 0};

  // The wire form lists the edits beside the id; the code below takes them whole.
  PageEdit edit() const { return {rot, crop, adj}; }
};

namespace json_read {


// Object form (unknown keys ignored, "id" required) or array form
// [id, rot, crop, adj] with trailing fields optional.
template <>
struct Reader<Item> {
  static Result<Item> read(const Json& value);
};

}  // namespace json_read

// The "crop" and "adj" arguments of `render` and `ocr_source`: absent or null
// is none, anything else must have the form an Item holds.
Result<std::optional<Crop>> read_crop_argument(const Json& arguments);
Result<std::optional<Adjust>> read_adjust_argument(const Json& arguments);

}  // namespace vb
