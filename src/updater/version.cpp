/*
 * Turns release text into numbers: parse_version cuts it at the dots and gives each piece to
 * parse_part, and one refused piece empties the whole result. strip_tag is a separate step, so
 * "v1.2.3" is refused unless the caller strips it first.
 */
#include "updater/version.hpp"

#include <limits>

namespace vb {
namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so the 64-bit value cannot wrap however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::uint32_t parts[3] = {};
  for (std::size_t index = 0; index < 3; ++index) {
    const std::size_t dot = text.find('.');
    const bool last = index == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const auto value = parse_part(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[index] = *value;
    text = last ? std::string_view{} : text.substr(dot + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

std::string_view strip_tag(std::string_view tag) {
  while (tag.starts_with('v')) tag.remove_prefix(1);
  return tag;
}

}  // namespace vb
