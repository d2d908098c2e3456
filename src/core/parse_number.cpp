/*
 * Reads an unsigned number digit by digit and gives no value at all once a character or the size
 * does not fit.
 */
#include "core/parse_number.hpp"

namespace vb {
namespace {

int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
  return v < base ? v : -1;
}


}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const auto radix = static_cast<std::uint64_t>(base);
  std::uint64_t value = 0;
  for (char c : text) {
    const int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    // Tested before multiplying, so the product cannot wrap: in base 10 with max 255, a 6 after 25
    // fails because 25 > (255 - 6) / 10 = 24.
    if (value > (max - static_cast<std::uint64_t>(d)) / radix) return std::nullopt;
    value = value * radix + static_cast<std::uint64_t>(d);
  }
  return value;
}


}  // namespace vb
