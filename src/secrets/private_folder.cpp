/*
 * Climbs from the folder to its nearest existing ancestor, then creates the missing levels
 * downwards.
 */
#include "secrets/private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "core/io_error.hpp"

namespace vb {

Status make_private_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path step = folder; !step.empty(); step = step.parent_path()) {
    struct stat info {};
    if (::stat(step.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return fail(io_error_text(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(io_error_text(errno));
    missing.push_back(step);
    // The root is its own parent, so the climb would never end here; a relative path ends on the
    // empty one.
    if (step == step.parent_path()) break;
  }
  // Reversed so each parent exists first: for a/b/c with only a present, b precedes c.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another thread or process may make the same folder at the same moment.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return fail(io_error_text(errno));
  }
  return {};
}

}  // namespace vb
