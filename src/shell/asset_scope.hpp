#pragma once
// The asset protocol: "asset://localhost/<percent-encoded absolute path>"
// reaches only regular files whose real location lies inside one folder (the
// OCR language folder). Everything else is not found.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

inline constexpr std::string_view asset_url_prefix = "asset://localhost/";

// Percent-decoding of a URL path; fails on a malformed escape or a NUL byte.
Result<std::string> percent_decode(std::string_view text);

// The file's bytes when `url` names a regular file inside `scope`, else an
// error (the caller answers 404 for every error alike).
Result<std::string> read_scoped_asset(std::string_view url, const std::filesystem::path& scope);

}  // namespace vb
