#pragma once
// Copying one file into a destination folder: contents and permission bits.
// A copy appears under its final name whole or not at all: it is written
// beside the target without a name (or under a hidden temporary one), flushed
// to disk and only then given the target's name, so a kill or a crash
// mid-copy leaves every final name holding the file it held before or the
// whole copy. What the name held is never opened for writing: a link planted
// there is not written through, and a FIFO cannot hold the copy up.
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/result.hpp"

namespace vb {

// Copies `source` to `target`, which this call creates: a name that is taken,
// by a dangling symbolic link as well, is left alone and `next_name` gives the
// name to try next (returning the taken name itself gives up with "File
// exists"). Concurrent copies thus never take the same name. Answers the name
// the copy got.
Result<std::filesystem::path> copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                               NextName next_name);

// Copies `source` over `target`, creating it when missing. Whatever has the
// name (a file, a link, a FIFO) is replaced by the copy as a name; a link's
// target is never touched. When `target` is `source` itself (same device and
// inode: the same folder, another spelling of it, a link to it) nothing is
// written.
Status copy_over_file(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vb
