/*
 * Answers the application interface from plain public fields: a test fills in assets, folders and
 * a session, and the overridden methods hand them back to the code under test. Emitted events
 * collect in a list in order of arrival. The folder paths all come from one shared set of known
 * folders, so a test sets it before it runs anything that asks for a path.
 */
#pragma once
// An application handle for tests: records events, serves assets from a map.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_handle.hpp"

namespace vb::testing {

class TestApp final : public AppHandle {
 public:
  std::map<std::string, std::string> assets;
  std::filesystem::path local_data;
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> events;

  Status emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), Json(payload));
    return {};
  }
  Status request_exit(int) override { return fail("not in tests"); }
  std::optional<std::string> asset(std::string_view path) const override {
    const auto it = assets.find(std::string(path));
    if (it == assets.end()) return std::nullopt;
    return it->second;
  }
  std::string_view version() const override { return "0.6.24"; }
  KnownFolders known_folders() const override { return folders; }
  Result<std::filesystem::path> app_config_dir() const override { return app_config_folder(folders); }
  Result<std::filesystem::path> app_local_data_dir() const override {
    // An empty local_data means the path is derived from folders; a filled one is returned as it
    // is.
    if (local_data.empty()) return app_local_data_folder(folders);
    return local_data;
  }
  Session* session() override { return page_session; }
  // Not owned: whoever sets it keeps the session alive while it can be asked for.
  Session* page_session = nullptr;
  KnownFolders folders;
};

// A fresh folder under the system temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vb-shell-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // Gives the owner all rights back first, since remove_all cannot empty a folder that a test
    // has made unreadable or unwritable.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vb::testing
