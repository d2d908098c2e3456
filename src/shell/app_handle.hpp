#pragma once
// What a command body reaches of the running application: events to the front
// end, the application's folders, its version, the embedded assets, the page
// session and the request to end the program. The window and the headless
// command runner each provide one; tests provide their own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/known_folders.hpp"

namespace vb {

class Session;  // the page store, owned by start-up

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends a named event with its payload to the front end. Callable from any
  // thread; the window marshals it onto the event-loop thread.
  // The payload keeps its key order (the scan-page payload's is fixed).
  virtual Status emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Asks the host to end its event loop with `code`; the page folder is removed
  // before the process ends. Callable from any thread.
  virtual Status request_exit(int code) = 0;

  // The embedded asset at `path` (no leading "/"), decompressed; nothing when
  // there is no such asset.
  virtual std::optional<std::string> asset(std::string_view path) const = 0;

  // The application's package version ("0.6.24").
  virtual std::string_view version() const = 0;

  // The user's known folders, resolved again at every call so a changed
  // user-dirs.dirs is seen without a restart.
  virtual KnownFolders known_folders() const = 0;

  // The user's configuration folder joined with the bundle identifier (where
  // config.json and secrets.json live), or "unknown path".
  virtual Result<std::filesystem::path> app_config_dir() const = 0;

  // The user's local data folder joined with the bundle identifier (the OCR
  // language folder, the update download folder), or "unknown path".
  virtual Result<std::filesystem::path> app_local_data_dir() const = 0;

  // The page store behind its own lock; null where no session was made.
  virtual Session* session() = 0;
};

}  // namespace vb
