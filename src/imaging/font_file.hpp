#pragma once
// Reading a user-chosen font file. The path comes from a profile, which may
// have been imported from elsewhere, so only a plain file of sane size is read:
// a FIFO, a device or a huge file must not hang or exhaust a save.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace vb {

inline constexpr std::uint64_t max_font_file_bytes = 50ull * 1024 * 1024;

// The whole file at `path`, or "err.stamp_font" when it is missing,
// unreadable, not a regular file or larger than max_font_file_bytes.
Result<std::vector<std::uint8_t>> read_font_file(const std::string& path);

}  // namespace vb
