#pragma once
// The one way JSON text enters the program.
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/result.hpp"

namespace vb {

using Json = nlohmann::json;

// Nesting deeper than this is refused before parsing, so hostile input cannot
// exhaust the stack of the recursive reader.
inline constexpr int max_json_depth = 128;

// Parses JSON text. A leading byte-order mark is refused rather than skipped:
// callers that must keep such a file intact decide what to do with it.
Result<Json> parse_json(std::string_view text);

}  // namespace vb
