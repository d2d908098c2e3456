#pragma once
// Unicode code points of UTF-8 text. Trimming lives in core/white_space.hpp.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace vb {

// Code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// The code points of `utf8`; invalid sequences become U+FFFD as in utf8_lossy.
std::u32string code_points(std::string_view utf8);


// The first `count` code points of valid UTF-8 text, never cutting inside one.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace vb
