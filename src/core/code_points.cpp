/*
 * Walks UTF-8 text one sequence at a time, either decoding it or only measuring how far a prefix
 * reaches.
 */
#include "core/code_points.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace vb {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  // The byte count is an upper bound, as no code point takes less than one byte.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Decoded decoded = decode_utf8(utf8, i);
    out += decoded.code_point;
    i += decoded.length;
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    // Only lead bytes are looked at: for "aéb" and a count of 2, i goes 0, 1, 3.
    i += utf8_sequence_length(static_cast<unsigned char>(text[i]));
  }
  return text.substr(0, std::min(i, text.size()));
}

}  // namespace vb
