#pragma once
// The rules of the file dialogs that need no window.
#include <string>
#include <string_view>
#include <vector>

namespace vb {

// "*.[pP][dD][fF]" for "pdf", so a filter matches both letter cases; "*" for
// "*" (all files).
std::string case_insensitive_pattern(std::string_view extension);

// A typed save name that ends in none of the chosen filter's extensions (any
// letter case) gets "." and the first of them; a filter of all files, or none,
// leaves the name as typed.
std::string with_filter_extension(const std::string& path, const std::vector<std::string>& extensions);

}  // namespace vb
