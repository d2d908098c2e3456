#include "core/json_text.hpp"

namespace vb {

std::string sorted_json_text(const Json& value) {
  // Json keeps its members in a std::map, which already orders them by bytes.
  // Text that is not UTF-8 cannot come from the parser; should it be built in
  // code, it is written with U+FFFD instead of throwing.
  return value.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace vb
