#include "core/white_space.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/utf8.hpp"

namespace vb {
namespace {

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The code points with the Unicode White_Space property beyond ASCII.
constexpr std::array<char32_t, 19> wide_white_space{
    0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// Every wide white space character is two or three bytes of UTF-8: `bytes`
// must be exactly one of them.
bool is_wide_space(std::string_view bytes) {
  const Utf8Decoded decoded = decode_utf8(bytes, 0);
  if (!decoded.valid || decoded.length != bytes.size()) return false;
  return std::find(wide_white_space.begin(), wide_white_space.end(), decoded.code_point) != wide_white_space.end();
}

// The length of the white space character at one end of text, 0 when none.
std::size_t space_at(std::string_view text, bool front) {
  if (text.empty()) return 0;
  if (is_ascii_space(front ? text.front() : text.back())) return 1;
  for (std::size_t length : {2u, 3u}) {
    if (text.size() >= length && is_wide_space(front ? text.substr(0, length) : text.substr(text.size() - length))) {
      return length;
    }
  }
  return 0;
}

}  // namespace

std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t length = space_at(text, true)) text.remove_prefix(length);
  while (const std::size_t length = space_at(text, false)) text.remove_suffix(length);
  return text;
}

}  // namespace vb
