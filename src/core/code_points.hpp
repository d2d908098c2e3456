#pragma once
// Unicode code points of UTF-8 text. Trimming lives in core/white_space.hpp.
#include <cstddef>
#include <string>
#include <string_view>

namespace vb {

// Code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// The code points of `utf8`; invalid sequences become U+FFFD as in utf8_lossy.
std::u32string code_points(std::string_view utf8);


// The length in bytes of the sequence that `lead` starts, for text known to be
// valid UTF-8. Any other byte still gives 1 to 4, so a walk always advances.
constexpr std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The first `count` code points of valid UTF-8 text, never cutting inside one.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace vb
