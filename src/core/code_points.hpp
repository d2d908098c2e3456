#pragma once
// Unicode code points of UTF-8 text: decoding and white-space trimming.
#include <string>
#include <string_view>

namespace vb {

// Code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// The code points of `utf8`; invalid sequences become U+FFFD as in utf8_lossy.
std::u32string code_points(std::string_view utf8);

// `text` without Unicode white space at either end; bytes that are not valid
// UTF-8 count as text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vb
