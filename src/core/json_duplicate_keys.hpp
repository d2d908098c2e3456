#pragma once
// The parsed JSON value keeps the last of two equal keys, so records that
// refuse repeated keys check the raw text as well.
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// "duplicate field `KEY`" for the first object below the key path `scope` (for
// example {"args", "ocr"}) that repeats a key; success for an empty scope and
// for text that is no JSON (reading it reports that).
Status check_duplicate_keys(std::string_view json_text, std::span<const std::string_view> scope);

}  // namespace vb
