#pragma once
#include <cstddef>
#include <string_view>

namespace vb {

// Trims characters with the Unicode White_Space property at both ends of
// valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);
// The first `count` characters (scalar values) of valid UTF-8 text, never
// cutting inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace vb
