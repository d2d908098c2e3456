/*
 * Loads and saves one JSON document at a path derived from the known folders. Loading turns every
 * failure into null, while saving reports its errors to the caller.
 */
#include "settings/config_document.hpp"

#include <cstdio>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/io_error.hpp"
#include "core/json_text.hpp"
#include "core/read_file.hpp"
#include "platform/known_folders.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;

// The document describes the user's scanners, servers and account names.
constexpr mode_t config_mode = 0600;

}  // namespace

Result<fs::path> config_path(const KnownFolders& folders) {
  return VB_TRY(app_config_folder(folders)) / "config.json";
}

Json load_config(const KnownFolders& folders) {
  const auto path = config_path(folders);
  if (!path) return nullptr;
  const auto bytes = read_file(*path, max_text_file_bytes);
  if (!bytes) return nullptr;
  auto document = parse_json(*bytes);
  if (!document) {
    // Only a parse failure moves the file; one that could not be read stays in place.
    move_aside(*path);
    return nullptr;
  }
  return std::move(*document);
}

Status save_config(const KnownFolders& folders, const Json& config) {
  const fs::path path = VB_TRY(config_path(folders));
  std::error_code error;
  // A folder that already exists is no error here, so this also serves every later save.
  fs::create_directories(path.parent_path(), error);
  if (error) return fail(io_error_text(error));
  return store_atomically(path, sorted_json_text(config), config_mode);
}

}  // namespace vb
