#pragma once
#include <string>
#include <string_view>

namespace vb {

// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" padding) on one line.
std::string base64_encode(std::string_view bytes);

}  // namespace vb
