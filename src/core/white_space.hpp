#pragma once
#include <string_view>

namespace vb {

// Without the ASCII white space (space, tab, line feed, vertical tab, form
// feed, carriage return) at both ends.
std::string_view trim_ascii_space(std::string_view text);

// Without the white space of Unicode (the White_Space property: ASCII white
// space, U+0085, no-break space, the typographic spaces, line and paragraph
// separators, ...) at both ends of UTF-8 text: what a user pasting an address
// from a document or a web page may bring along.
std::string_view trim_white_space(std::string_view text);

}  // namespace vb
