#pragma once
// The front end's configuration document, stored without looking inside it.
#include <filesystem>

#include "core/json.hpp"
#include "core/result.hpp"

namespace vb {

struct KnownFolders;

// "config.json" in the application's configuration folder, or "unknown path".
Result<std::filesystem::path> config_path(const KnownFolders& folders);

// The stored document, or null when there is none or it cannot be read. A file
// that is there but does not parse is first moved aside as "config.json.bad"
// (replacing an older one), since the next save would otherwise overwrite the
// user's every profile with the front end's empty start.
Json load_config(const KnownFolders& folders);

// Stores any JSON value as the document, replacing the old file whole through
// "config.tmp". Errors are the system's text or "unknown path".
Status save_config(const KnownFolders& folders, const Json& config);

}  // namespace vb
