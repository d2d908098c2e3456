#pragma once
// Copying one file into a destination folder: contents and permission bits.
#include <filesystem>
#include <system_error>

namespace vb {

// Copies `source` to `target`, which this call creates: a name that is taken,
// by a dangling symbolic link as well, answers std::errc::file_exists and
// leaves it alone. Concurrent copies thus never pick the same name, and a
// link planted in the folder cannot redirect the copy. A copy that fails
// half-way removes what it created.
std::error_code copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies `source` over `target`, creating it when missing. When `target` is
// `source` itself (same device and inode: the same folder, another spelling
// of it, a link to it) nothing is written, where a plain copy would first
// truncate the very file it reads.
std::error_code copy_over_file(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vb
