#pragma once
#include <string>
#include <string_view>

namespace vb {

// Two upper-case hexadecimal digits per byte, appended to `out`.
inline void append_hex_upper(std::string& out, std::string_view bytes) {
  constexpr char digits[] = "0123456789ABCDEF";
  out.reserve(out.size() + 2 * bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
}

}  // namespace vb
