/*
 * Works on text byte by byte: checks and repairs UTF-8, counts UTF-16 units, lowers ASCII letters,
 * quotes for JSON and replaces substrings. Checking and repairing share valid_sequence_length,
 * whose 0 means invalid; repair then asks invalid_span how far to skip.
 */
#include "core/text.hpp"

#include <cstdint>

namespace vb {
namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when invalid.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Some leads narrow the second byte's range: E0 and F0 raise the lower bound to shut out
  // overlong forms, and F4 lowers the upper one to stop at U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the next bytes are read, as a sequence may be cut off by the end of the text.
  if (i + length > bytes.size()) return 0;
  const unsigned char second = byte(i + 1);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// How many bytes an invalid sequence at i spans: its longest prefix that
// could still have become valid (the "maximal subpart" of Unicode).
std::size_t invalid_span(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte or an impossible lead counts as one byte, so the caller's loop
    // always advances.
    return 1;
  }
  std::size_t k = i + 1;
  // E2 82 before "A" spans 2 bytes and keeps the "A"; E0 80 spans 1, as 80 is below A0.
  if (k < bytes.size() && byte(k) >= low && byte(k) <= high) {
    ++k;
    while (k < i + length && k < bytes.size() && (byte(k) & 0xC0) == 0x80) ++k;
  }
  return k - i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = valid_sequence_length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = valid_sequence_length(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += invalid_span(bytes, i);
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // Continuation bytes add nothing, and a lead from F0 up adds 2 for its surrogate pair. The
    // bytes C3 A9 count 1 and F0 9F 98 80 count 2. Expects valid UTF-8.
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes from 0x80 up stay as they are, so multi-byte characters survive.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string json_quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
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
  for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern)) {
    out.append(text.substr(0, at)).append(replacement);
    // Searching goes on behind the match and never enters the replacement: "a" to "aa" turns "aba"
    // into "aabaa".
    text.remove_prefix(at + pattern.size());
  }
  return out.append(text);
}

}  // namespace vb
