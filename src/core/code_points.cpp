/*
 * Turns UTF-8 into code points in two steps: utf8_lossy first repairs the text, then a decoder
 * walks it, advancing by the length it reports for each sequence. Cutting a prefix skips both
 * steps and trusts the lead bytes alone, so it needs text that is already valid.
 */
#include "core/code_points.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace vb {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The sequence at bytes[i]; a malformed one counts as a single byte U+FFFD.
Decoded decode_at(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  const Decoded invalid{0xFFFD, 1};
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t c = 0;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII; with them excluded here, the overlong
  // check below needs no two-byte case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07u;
  } else {
    return invalid;
  }
  if (i + length > bytes.size()) return invalid;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return invalid;
    // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return invalid;
  return {c, length};
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string code_points(std::string_view utf8) {
  const std::string valid = utf8_lossy(utf8);
  std::u32string out;
  // The byte count is an upper bound, since a code point takes at least one byte.
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const Decoded decoded = decode_at(valid, i);
    out += decoded.code_point;
    i += decoded.length;
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    i += utf8_sequence_length(static_cast<unsigned char>(text[i]));
  }
  // A sequence cut off at the end can carry i past the text, hence the clamp.
  return text.substr(0, std::min(i, text.size()));
}

}  // namespace vb
