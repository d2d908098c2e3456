#pragma once
// The JSON value type for headers that only pass values along, so they need
// not pull the whole JSON library into every file that includes them.
#include <nlohmann/json_fwd.hpp>

namespace vb {

using Json = nlohmann::json;

}  // namespace vb
