// libFuzzer target: any bytes as JSON text, read by the settings readers the
// commands use (profile, destination and destination list, page list, stamp
// and barcode options), on the whole value and on each of its members. Text
// that does not parse is a failure with its reason; a reader answers a record
// or a failure text, never crashes, and answers the same when asked again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "settings/barcode_options.hpp"
#include "settings/destination.hpp"
#include "settings/profile.hpp"
#include "settings/stamp_options.hpp"
#include "shell/item.hpp"

namespace {

template <class Read>
void check(const Read& read, const vb::Json& value) {
  const auto first = read(value);
  if (!first && first.error().empty()) std::abort();
  const auto again = read(value);
  if (first.has_value() != again.has_value()) std::abort();
  if (!first && first.error() != again.error()) std::abort();
}

void read_all(const vb::Json& value) {
  check([](const vb::Json& v) { return vb::profile_from_value(v); }, value);
  check([](const vb::Json& v) { return vb::read_destination(v); }, value);
  check([](const vb::Json& v) { return vb::read_destination_list(v); }, value);
  check([](const vb::Json& v) { return vb::json_read::read<std::vector<vb::Item>>(v); }, value);
  check([](const vb::Json& v) { return vb::read_stamp_options(v); }, value);
  check([](const vb::Json& v) { return vb::read_barcode_options(v); }, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vb::parse_json(text);
  if (!parsed) {
    if (parsed.error().empty()) std::abort();
    return 0;
  }
  // What the program writes back reads as the same value.
  const auto again = vb::parse_json(parsed->dump());
  if (!again || *again != *parsed) std::abort();
  read_all(*parsed);
  if (parsed->is_object() || parsed->is_array()) {
    for (const vb::Json& member : *parsed) read_all(member);
  }
  return 0;
}
