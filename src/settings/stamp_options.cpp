/*
 * Reads a page stamp from JSON: read_stamp_options calls json_read::read, and the Reader passes
 * the value on to read_record, which works from the key table. The defaults stay in the struct, so
 * stamp_defaults only returns a fresh one.
 */
#include "settings/stamp_options.hpp"

#include "settings/readers.hpp"

template <>
struct vb::json_read::RecordTraits<vb::StampOptions> {
  using R = vb::StampOptions;
  static constexpr std::string_view name = "StampOptions";
  static constexpr bool array_form = true;
  // A member needs a row here to be readable, and row order numbers the array form: text is 0, and
  // offset_mm at 15 is itself an array of two numbers inside the outer one.
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::text>("text"),
      field<&R::date>("date"),
      field<&R::date_format>("date_format"),
      field<&R::time>("time"),
      field<&R::time_format>("time_format"),
      field<&R::counter>("counter"),
      field<&R::counter_start>("counter_start"),
      field<&R::counter_step>("counter_step"),
      field<&R::counter_digits>("counter_digits"),
      field<&R::font>("font"),
      field<&R::size>("size"),
      field<&R::color>("color"),
      field<&R::bold>("bold"),
      field<&R::italic>("italic"),
      field<&R::position>("position"),
      field<&R::offset_mm>("offset_mm"),
      field<&R::rotation>("rotation"),
      field<&R::sides>("sides"),
  });
};

vb::Result<vb::StampOptions> vb::json_read::Reader<vb::StampOptions>::read(const Json& value) {
  return read_record<vb::StampOptions>(value);
}

namespace vb {

StampOptions stamp_defaults() { return {}; }

Result<StampOptions> read_stamp_options(const Json& value) { return json_read::read<StampOptions>(value); }

Result<std::array<float, 2>> read_float2(const Json& value) { return json_read::read<std::array<float, 2>>(value); }

}  // namespace vb
