/*
 * Builds a scanner's base URL from typed text, filling in a missing scheme and path.
 */
#include <string>

#include "core/text.hpp"
#include "core/white_space.hpp"
#include "escl/discovery.hpp"

namespace vb {

std::string normalize_manual_address(std::string_view typed) {
  std::string_view text = trim_white_space(typed);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  std::string address = text.find("://") == std::string_view::npos ? "http://" + std::string(text) : std::string(text);
  // Compared in lower case, so a typed /ESCL keeps its spelling and gains no second suffix.
  if (!ascii_lower(address).ends_with("/escl")) address += "/eSCL";
  return address;
}

}  // namespace vb
