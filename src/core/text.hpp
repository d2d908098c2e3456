#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vb {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string utf8_lossy(std::string_view bytes);
// Length in UTF-16 code units of valid UTF-8 text.
std::size_t utf16_length(std::string_view utf8);
std::string ascii_lower(std::string_view text);
// JSON string literal with its quotes and escapes.
std::string json_quote(std::string_view text);
// Every occurrence of `pattern` (not empty) replaced, left to right; what a
// replacement brings in is not looked at again.
std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement);

}  // namespace vb
