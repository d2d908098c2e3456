#pragma once
// UTF-8 and UTF-16 code units, encoded and decoded in this one place. Decoding
// is strict (no overlong forms, no surrogates, nothing beyond U+10FFFF), and a
// malformed sequence spans its "maximal subpart" as Unicode defines it, so one
// U+FFFD stands for it wherever text is repaired.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vb {

inline constexpr char32_t replacement_character = 0xFFFD;

// The length in bytes of the sequence that `lead` starts, for text known to be
// valid UTF-8. Any other byte still gives 1 to 4, so a walk always advances.
constexpr std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// A byte that continues a sequence and so never starts a character.
constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Utf8Decoded {
  char32_t code_point;  // U+FFFD for a malformed sequence
  std::size_t length;   // bytes taken, at least 1
  bool valid;
};

// The sequence starting at bytes[at] (at < bytes.size()).
Utf8Decoded decode_utf8(std::string_view bytes, std::size_t at);

// `code_point` (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// `code_point` as one UTF-16 code unit, or as a surrogate pair beyond U+FFFF.
struct Utf16Units {
  std::array<char16_t, 2> units;
  std::size_t count;
};
Utf16Units utf16_units(char32_t code_point);

}  // namespace vb
