#pragma once
// The application's own folders under the user's configuration and data
// folders, from an environment handed in (tests never touch the real one).
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace vb {

inline constexpr std::string_view bundle_identifier = "de.nordquillant.vellobar";

// Looks up an environment variable; nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

struct AppFolders {
  Result<std::filesystem::path> config = fail("unknown path");      // $XDG_CONFIG_HOME or ~/.config, + id
  Result<std::filesystem::path> local_data = fail("unknown path");  // $XDG_DATA_HOME or ~/.local/share, + id
};

AppFolders resolve_app_folders(const EnvironmentLookup& environment);

}  // namespace vb
