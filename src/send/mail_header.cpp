/*
 * Turns arbitrary text into values for mail headers. The text functions choose the plainest form
 * that can carry the input: as it stands, quoted with backslashes, or encoded. CR and LF are not
 * printable ASCII, so they always end up in an encoded form. The date function stands apart and
 * builds its text from fixed English names.
 */
#include "send/mail_header.hpp"

#include <array>

#include "core/base64.hpp"

namespace vb {
namespace {

bool is_printable_ascii(std::string_view text) {
  for (const char c : text) {
    // Bytes from 0x80 up fail on either kind of char: where it is signed they are negative and so
    // below 0x20, where it is unsigned they exceed 0x7E.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Encoded words of at most 45 bytes of text each (60 Base64 characters, 72
// with the frame), cut between UTF-8 sequences so each word decodes alone.
std::string encoded_words(std::string_view text) {
  constexpr std::size_t word_bytes = 45;
  std::string out;
  while (!text.empty()) {
    // The loop below moves the cut back while the first byte left out is a continuation byte: with
    // 44 ASCII bytes before a two-byte character, the cut goes from 45 to 44.
    std::size_t cut = std::min(word_bytes, text.size());
    while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // Only a long run of continuation bytes, which is not valid UTF-8, gets here; cutting through
    // it keeps the outer loop advancing.
    if (cut == 0) cut = std::min(word_bytes, text.size());
    // Decoders drop the white space between adjacent encoded words, so the fold adds nothing to
    // the text.
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?" + base64_encode(text.substr(0, cut)) + "?=";
    text.remove_prefix(cut);
  }
  return out;
}

// The dot is missing from the set, so "J. Smith" comes out quoted.
bool is_word_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~ ").find(c) != std::string_view::npos;
}

}  // namespace

std::string header_text(std::string_view text, std::size_t used) {
  // 998 is the line limit of RFC 5322; "=?" would be read as an encoded word.
  if (is_printable_ascii(text) && text.find("=?") == std::string_view::npos && used + text.size() <= 998) {
    return std::string(text);
  }
  return encoded_words(text);
}

std::string header_phrase(std::string_view name) {
  if (name.empty()) return "\"\"";
  if (!is_printable_ascii(name) || name.find("=?") != std::string_view::npos) return encoded_words(name);
  // Blanks at either end would be lost without quotes.
  bool plain = name.front() != ' ' && name.back() != ' ';
  for (const char c : name) plain = plain && is_word_char(c);
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string mime_parameter(std::string_view name, std::string_view value) {
  if (is_printable_ascii(value)) {
    std::string out = std::string(name) + "=\"";
    for (const char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = std::string(name) + "*=utf-8''";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // The characters ', % and * are left out because the extended form uses them itself. A "ö" (C3
    // B6) becomes "%C3%B6".
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

std::string mail_date(std::time_t moment) {
  static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  ::localtime_r(&moment, &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  // The sign is printed on its own, so the division works on the absolute value: -210 minutes
  // gives "-0330".
  const long offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday], local.tm_mday,
                months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

}  // namespace vb
