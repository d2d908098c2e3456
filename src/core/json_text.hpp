#pragma once
// The layout of the JSON files the program owns, so a hand-edit or a diff of
// them stays readable and two saves of the same value give the same bytes.
#include <string>

#include "core/json.hpp"

namespace vb {

// Object members in ascending byte order of their keys at every depth, two
// spaces of indentation per level, "[]" and "{}" for empty containers,
// non-ASCII characters as UTF-8, numbers as they were read (2.0 stays 2.0),
// and no line break after the last bracket.
std::string sorted_json_text(const Json& value);

}  // namespace vb
