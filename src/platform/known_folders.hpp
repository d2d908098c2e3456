#pragma once
// The one place that knows where the user's folders are. Everything is derived
// from an environment handed in, so callers and tests choose it; the real
// process environment is captured once at start.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// The application's bundle identifier: the name of its own folders.
inline constexpr std::string_view bundle_identifier = "de.nordquillant.vellobar";

// Environment variables by name, as the folder resolver reads them.
struct Environment {
  std::map<std::string, std::string, std::less<>> variables;

  // The value of a variable that is set and not empty.
  std::optional<std::string_view> find(std::string_view name) const;
};

// The process environment at the moment of the call. When HOME is unset the
// account's home folder from the user database stands in, as desktop programs do.
Environment capture_process_environment();

// The user's known folders; an empty optional is a folder that does not resolve.
struct KnownFolders {
  std::optional<std::filesystem::path> roaming_app_data;  // $XDG_CONFIG_HOME or $HOME/.config
  std::optional<std::filesystem::path> local_app_data;    // $XDG_DATA_HOME or $HOME/.local/share
  std::optional<std::filesystem::path> documents;         // XDG_DOCUMENTS_DIR of user-dirs.dirs
  std::optional<std::filesystem::path> profile;           // $HOME
};

// Resolves every known folder. Reads user-dirs.dirs from the roaming folder;
// nothing is created or checked for existence.
KnownFolders resolve_known_folders(const Environment& environment);

// The value of XDG_DOCUMENTS_DIR in the text of a user-dirs.dirs file, with
// "$HOME" expanded; none when the file does not set it in a usable form.
std::optional<std::filesystem::path> documents_from_user_dirs(std::string_view user_dirs_text,
                                                              const std::optional<std::filesystem::path>& home);

// The application's own folders: the known folder joined with the bundle
// identifier, or "unknown path" when the known folder does not resolve.
Result<std::filesystem::path> app_config_folder(const KnownFolders& folders);
Result<std::filesystem::path> app_local_data_folder(const KnownFolders& folders);
// Downloaded OCR language models.
Result<std::filesystem::path> tessdata_folder(const KnownFolders& folders);

// A path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vb
