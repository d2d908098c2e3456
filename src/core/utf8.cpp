/*
 * Converts one character at a time between UTF-8 bytes, code points and UTF-16 units. Only the
 * decoder judges its input; the encoders trust the code point they are given.
 */
#include "core/utf8.hpp"

namespace vb {

// The lead byte fixes the length and the top bits, and each continuation byte adds six more: E2 82
// AC goes 0x2, 0x82, 0x20AC.
Utf8Decoded decode_utf8(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t code_point = 0;
  // The second byte's range is narrower after four leads: that is what rules
  // out overlong forms, surrogates and values beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0Fu;
    // ED A0 80 would be the surrogate U+D800: A0 exceeds 0x9F, so the lead alone is reported as
    // malformed, with length 1.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and anything from F5 up cannot start a sequence.
    return {replacement_character, 1, false};
  }
  // As far as the bytes could still have become a valid sequence.
  std::size_t k = at + 1;
  for (; k < at + length && k < bytes.size(); ++k) {
    const unsigned char next = byte(k);
    if (k == at + 1 ? next < low || next > high : !is_utf8_continuation(next)) break;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  if (k == at + length) return {code_point, length, true};
  // The byte that broke the sequence is not counted, since it may start the next character: E2 82
  // 41 gives length 2, and the "A" survives.
  return {replacement_character, k - at, false};
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

// For U+1F600, v is 0xF600: its upper ten bits 0x3D give D83D, its lower ten 0x200 give DE00.
Utf16Units utf16_units(char32_t code_point) {
  if (code_point < 0x10000) return {{static_cast<char16_t>(code_point), 0}, 1};
  const char32_t v = code_point - 0x10000;
  return {{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))}, 2};
}

}  // namespace vb
