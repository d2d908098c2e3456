#pragma once
// Standard Base64 (RFC 4648 alphabet with "=" padding), as data URLs and the
// secrets fallback file carry binary data inside text.
#include <optional>
#include <string>
#include <string_view>

namespace vb {

std::string base64_encode(std::string_view bytes);

// Only the canonical form is accepted: length a multiple of four, padding only
// at the end, no whitespace, and unused bits of the last symbol zero. Anything
// else is not Base64, so a plain text can never be mistaken for an encoding.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vb
