/*
 * Turns environment variables into the user's folders and the application's own folders below
 * them. The environment is captured into a map once, and the resolver then works from that map and
 * the text of user-dirs.dirs. The home folder is resolved first because the config and data
 * folders fall back to paths below it, and the documents folder is read from a file in the config
 * folder. A folder that can't be found stays an empty optional and becomes an error only when an
 * application folder is asked for.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/text.hpp"

extern char** environ;

namespace vb {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view unknown_path_text = "unknown path";
constexpr std::string_view documents_key = "XDG_DOCUMENTS_DIR";
// user-dirs.dirs is a few lines; anything far larger is not that file.
constexpr std::size_t user_dirs_size_limit = 1 << 20;

// Folder variables must hold absolute paths; a relative one would make the
// program write wherever it happened to be started, so it counts as unset.
std::optional<fs::path> absolute_variable(const Environment& environment, std::string_view name) {
  const auto value = environment.find(name);
  if (!value || !value->starts_with('/')) return std::nullopt;
  return fs::path(std::string(*value));
}

// Without a home there is no fallback either, so the missing value is passed on.
std::optional<fs::path> under_home(const std::optional<fs::path>& home, std::string_view relative) {
  if (!home) return std::nullopt;
  return *home / relative;
}

// Answers none for a file that can't be opened or is too large. The size is checked after each
// chunk, so a huge file is given up soon after the limit.
std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::vector<char> buffer(8192);
  // The last, short read fails but still delivers bytes, hence the gcount test. With 10000 bytes
  // the first read gives 8192, the second fails with 1808, and the third gives 0 and ends the
  // loop.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > user_dirs_size_limit) return std::nullopt;
  }
  return text;
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Turns "/" into an empty string, so a caller that needs the root must put it back.
std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// One line of the form  XDG_DOCUMENTS_DIR="$HOME/Documents"  (shell syntax,
// as xdg-user-dirs writes it: double quotes, backslash escapes).
std::optional<fs::path> documents_from_line(std::string_view line, const std::optional<fs::path>& home) {
  line = skip_blanks(line);
  if (!line.starts_with(documents_key)) return std::nullopt;
  line = skip_blanks(line.substr(documents_key.size()));
  // Also turns away longer names that merely begin with the key, such as XDG_DOCUMENTS_DIR_OLD.
  if (!line.starts_with('=')) return std::nullopt;
  line = skip_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  // The last quote on the line closes the value, so an escaped quote inside doesn't cut it short.
  const auto closing = line.rfind('"');
  if (closing == std::string_view::npos) return std::nullopt;
  std::string value;
  const std::string_view quoted = line.substr(0, closing);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    // Drops the backslash and takes the next character as it is; a lone backslash at the end is
    // kept.
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    value.push_back(quoted[i]);
  }

  std::string_view rest = value;
  std::string path;
  if (rest.starts_with("$HOME")) {
    rest.remove_prefix(5);
    // "$HOME" must stand alone or be followed by a slash, so "$HOMEWORK" is refused rather than
    // expanded to a wrong path.
    if (!home || (!rest.empty() && !rest.starts_with('/'))) return std::nullopt;
    // Home "/home/a/" with rest "/Documents/" gives "/home/a/Documents", without doubled or
    // trailing slashes.
    path = without_trailing_slashes(home->native());
  } else if (!rest.starts_with('/')) {
    return std::nullopt;
  }
  path.append(without_trailing_slashes(rest));
  // Empty when only slashes were there, as with "$HOME/" and a home of "/"; that means the root.
  return fs::path(path.empty() ? std::string("/") : path);
}

Result<fs::path> app_folder(const std::optional<fs::path>& known) {
  if (!known) return fail(std::string(unknown_path_text));
  return *known / bundle_identifier;
}

}  // namespace

std::optional<std::string_view> Environment::find(std::string_view name) const {
  const auto found = variables.find(name);
  // An empty variable counts as unset, so XDG_CONFIG_HOME="" leads to the default folder.
  if (found == variables.end() || found->second.empty()) return std::nullopt;
  return std::string_view(found->second);
}

Environment capture_process_environment() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // The first "=" splits the entry, so values may contain more of them. Entries without one, or
    // without a name, are skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    environment.variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  // An empty HOME gets here too and is already in the map, which is why insert_or_assign is used
  // below: emplace would keep the empty value.
  if (!environment.find("HOME")) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no size, so a fixed one stands in.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry, and only the null result tells. pw_dir
    // points into buffer, so it is copied into a string.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      environment.variables.insert_or_assign("HOME", std::string(found->pw_dir));
    }
  }
  return environment;
}

std::optional<fs::path> documents_from_user_dirs(std::string_view user_dirs_text,
                                                 const std::optional<fs::path>& home) {
  std::optional<fs::path> documents;
  while (!user_dirs_text.empty()) {
    const auto end = user_dirs_text.find('\n');
    const std::string_view line = user_dirs_text.substr(0, end);
    user_dirs_text = end == std::string_view::npos ? std::string_view() : user_dirs_text.substr(end + 1);
    // As in the shell that the file is written for, the last assignment counts.
    if (auto found = documents_from_line(line, home)) documents = std::move(found);
  }
  return documents;
}

// Order matters: profile feeds both fallbacks, and the config folder must be settled before
// user-dirs.dirs is looked up in it. Documents has no fallback and stays empty when the file gives
// none.
KnownFolders resolve_known_folders(const Environment& environment) {
  KnownFolders folders;
  folders.profile = absolute_variable(environment, "HOME");
  folders.roaming_app_data = absolute_variable(environment, "XDG_CONFIG_HOME");
  if (!folders.roaming_app_data) folders.roaming_app_data = under_home(folders.profile, ".config");
  folders.local_app_data = absolute_variable(environment, "XDG_DATA_HOME");
  if (!folders.local_app_data) folders.local_app_data = under_home(folders.profile, ".local/share");
  if (folders.roaming_app_data) {
    if (const auto text = read_small_file(*folders.roaming_app_data / "user-dirs.dirs")) {
      folders.documents = documents_from_user_dirs(*text, folders.profile);
    }
  }
  return folders;
}

Result<fs::path> app_config_folder(const KnownFolders& folders) { return app_folder(folders.roaming_app_data); }

Result<fs::path> app_local_data_folder(const KnownFolders& folders) { return app_folder(folders.local_app_data); }

Result<fs::path> tessdata_folder(const KnownFolders& folders) {
  return VB_TRY(app_local_data_folder(folders)) / "tessdata";
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

}  // namespace vb
