/*
 * Copies the text byte by byte through one filter, with escaping as a compile-time switch, so both
 * public functions drop exactly the same characters.
 */
#include "output/xml_escape.hpp"

namespace vb {
namespace {

template <bool escape>
std::string filter_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and be
    // dropped as controls.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if constexpr (escape) {
      // Each continue skips the append below, so "a&b" becomes "a&amp;b" without a second raw "&".
      switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&apos;"; continue;
        default: break;
      }
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      // Two here and one from the loop pass all three bytes.
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::string xml_escape(std::string_view text) { return filter_xml_text<true>(text); }
std::string xml_drop_invalid(std::string_view text) { return filter_xml_text<false>(text); }

}  // namespace vb
