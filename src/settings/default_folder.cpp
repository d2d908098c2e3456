/*
 * Picks the base folder by preference and appends a fixed name to it.
 */
#include "settings/default_folder.hpp"

#include "platform/known_folders.hpp"

namespace vb {

std::string default_folder(const KnownFolders& folders) {
  const auto& base = folders.documents ? folders.documents : folders.profile;
  if (!base) return {};
  return path_text(*base / "Scans");
}

}  // namespace vb
