#pragma once
#include <filesystem>

#include "core/result.hpp"

namespace vb {

// Creates the folder and its missing parents, each new one readable by the
// owner alone (0700); folders that exist keep their permissions. Errors are
// the system's text.
Status make_private_folders(const std::filesystem::path& folder);

}  // namespace vb
