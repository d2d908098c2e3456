#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// zlib's Deflate in one call. `window_bits` picks the wrapper as zlib does:
// 15 zlib (PDF's FlateDecode), -15 raw (ZIP entries), 15 + 16 gzip with no
// name or time in its header (so equal input gives equal bytes).
inline constexpr int zlib_wrapper = 15;
inline constexpr int raw_deflate = -15;
inline constexpr int gzip_wrapper = 15 + 16;
Result<std::string> deflate_bytes(std::string_view data, int level, int window_bits);

}  // namespace vb
