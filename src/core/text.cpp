/*
 * Checks, repairs, measures and rewrites text held as UTF-8 bytes. Validation and repair both step
 * through the bytes with decode_utf8, so they agree on what is malformed, and its length of at
 * least 1 keeps their loops moving. The other functions work bytewise and do not check their
 * input.
 */
#include "core/text.hpp"

#include "core/utf8.hpp"

namespace vb {

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Decoded decoded = decode_utf8(bytes, i);
    if (!decoded.valid) return false;
    i += decoded.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Decoded decoded = decode_utf8(bytes, i);
    if (decoded.valid) out.append(bytes.substr(i, decoded.length));
    else append_utf8(out, replacement_character);
    i += decoded.length;
  }
  return out;
}

// Counts at lead bytes and skips continuation bytes: "a€😀" has 1 + 3 + 4 bytes and gives 1 + 1 + 2
// = 4 units.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // A four-byte sequence is a surrogate pair in UTF-16.
    if ((c & 0xC0) != 0x80) units += utf8_sequence_length(c) == 4 ? 2 : 1;
  }
  return units;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string json_quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  // The char must be unsigned: as negative values, bytes from 0x80 up would pass the `c < 0x20`
  // test and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  // An empty pattern would match at 0 forever without shortening `text`. Matches do not overlap:
  // "aa" to "b" turns "aaa" into "ba".
  for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern)) {
    out.append(text.substr(0, at)).append(replacement);
    text.remove_prefix(at + pattern.size());
  }
  return out.append(text);
}

}  // namespace vb
