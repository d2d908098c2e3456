/*
 * Turns the body of an HTTP response into UTF-8 text, guided by the charset named in its
 * Content-Type header. The label is cut out of the header, looked up in a fixed table and, if
 * found there, its encoding is converted by iconv. A missing or unlisted label, "utf-8" among
 * them, leads to reading the body as UTF-8 with repairs. Neither route reports an error: what
 * cannot be decoded shows up as U+FFFD in the text.
 */
#include "core/reply_text.hpp"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <utility>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace vb {
namespace {

// Web encoding labels and the iconv name of the encoding each stands for.
// Browsers read the Latin-1 labels as windows-1252, and so do we.
constexpr std::array<std::pair<std::string_view, std::string_view>, 44> labels{{
    {"iso-8859-1", "CP1252"}, {"latin1", "CP1252"}, {"iso8859-1", "CP1252"}, {"iso_8859-1", "CP1252"},
    {"l1", "CP1252"}, {"cp819", "CP1252"}, {"ibm819", "CP1252"}, {"csisolatin1", "CP1252"},
    {"iso-ir-100", "CP1252"}, {"iso88591", "CP1252"}, {"iso_8859-1:1987", "CP1252"}, {"us-ascii", "CP1252"},
    {"ascii", "CP1252"}, {"ansi_x3.4-1968", "CP1252"}, {"windows-1252", "CP1252"}, {"cp1252", "CP1252"},
    {"x-cp1252", "CP1252"}, {"iso-8859-2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"}, {"iso-8859-15", "ISO-8859-15"},
    {"latin9", "ISO-8859-15"}, {"l9", "ISO-8859-15"}, {"iso-8859-5", "ISO-8859-5"}, {"iso-8859-7", "ISO-8859-7"},
    {"windows-1250", "CP1250"}, {"windows-1251", "CP1251"}, {"windows-1253", "CP1253"}, {"windows-1254", "CP1254"},
    {"iso-8859-9", "CP1254"}, {"latin5", "CP1254"}, {"koi8-r", "KOI8-R"}, {"koi8-u", "KOI8-U"},
    {"shift_jis", "SHIFT_JIS"}, {"sjis", "SHIFT_JIS"}, {"euc-jp", "EUC-JP"}, {"gbk", "GBK"},
    {"gb2312", "GBK"}, {"gb18030", "GB18030"}, {"big5", "BIG5-HKSCS"}, {"euc-kr", "CP949"},
    {"utf-16le", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16be", "UTF-16BE"}, {"koi8", "KOI8-R"},
}};

// Labels are compared exactly, so the caller must pass them in lower case, as charset_label
// returns them. An empty result means the label is not listed.
std::string_view iconv_name(std::string_view label) {
  for (const auto& [web, name] : labels) {
    if (web == label) return name;
  }
  return {};
}

std::string decode_with_iconv(std::string_view body, std::string_view name) {
  iconv_t converter = iconv_open("UTF-8", std::string(name).c_str());
  // When iconv does not offer the encoding, the body is still returned, repaired as UTF-8.
  if (converter == reinterpret_cast<iconv_t>(-1)) return utf8_lossy(body);
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  while (in_left > 0) {
    char* next = buffer;
    std::size_t out_left = sizeof buffer;
    // iconv moves all four positions even when it stops early, so the output made before a bad
    // byte must be appended before errno decides what follows.
    const std::size_t done = iconv(converter, &in, &in_left, &next, &out_left);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (done != static_cast<std::size_t>(-1)) break;
    // Only the buffer is full: the next turn empties it and goes on from where `in` now stands.
    if (errno == E2BIG) continue;
    // An undecodable or cut byte: U+FFFD and on with the next one. The five
    // bytes that windows-1252 leaves unassigned read as the C1 controls of
    // the same number, as browsers read them.
    const auto byte = static_cast<unsigned char>(*in);
    const bool c1 = name == "CP1252" && (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D);
    append_utf8(out, c1 ? char32_t{byte} : replacement_character);
    ++in;
    --in_left;
    // Puts the converter back into its initial state, so nothing of the failed sequence affects
    // the next byte.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
  return out;
}

}  // namespace

// Lowering the whole header first makes both the parameter name and the label match in any case:
// `Text/HTML; Charset="UTF-8"` gives `utf-8`. The first charset parameter wins, and without one
// the result is empty.
std::string charset_label(std::string_view content_type) {
  const std::string lower = ascii_lower(content_type);
  std::string_view rest = lower;
  for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
    rest.remove_prefix(semicolon + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with("charset=")) continue;
    std::string_view value = rest.substr(8);
    if (value.starts_with('"')) {
      value.remove_prefix(1);
      // Without a closing quote, find gives npos and the rest of the header is taken.
      return std::string(value.substr(0, value.find('"')));
    }
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
  }
  return {};
}

std::string decode_body(std::string_view body, std::string_view label) {
  const std::string_view name = iconv_name(label);
  if (name.empty()) return utf8_lossy(body);
  return decode_with_iconv(body, name);
}

std::string reply_text(const http::Response& response) {
  const std::string* content_type = response.header("Content-Type");
  return decode_body(response.body, content_type ? charset_label(*content_type) : std::string());
}

}  // namespace vb
