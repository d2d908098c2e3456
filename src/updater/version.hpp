#pragma once
// Release versions: three dot-separated unsigned 32-bit numbers.
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vb {

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  // Major first, then minor, then patch, as numbers.
  auto operator<=>(const Version&) const = default;
};

// Exactly three parts, each an optional single "+" and one or more digits 0–9
// (leading zeros allowed) up to 4294967295; anything else is none.
std::optional<Version> parse_version(std::string_view text);

// The tag without every leading lower-case "v" ("vv1.2.3" gives "1.2.3").
std::string_view strip_tag(std::string_view tag);

}  // namespace vb
