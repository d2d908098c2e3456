#pragma once
// Numbers read from peers' texts (headers, XML, device ids) the one way the
// protocols allow: digits of the base with at most one leading "+", no other
// sign, no blanks, no overflow.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vb {

std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base, std::uint64_t max);


}  // namespace vb
