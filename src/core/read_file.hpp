#pragma once
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

#include "core/result.hpp"

namespace vb {

// Settings, imports and the secrets file are small; a ".json" name that leads
// to something huge is refused rather than read until memory runs out.
inline constexpr std::size_t max_text_file_bytes = std::size_t{64} << 20;

// The whole file as bytes, unchecked; the system's text on failure. Only a
// regular file is read: a FIFO or a device behind the name would block the
// caller or never end. More than `max_bytes` is refused.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace vb
