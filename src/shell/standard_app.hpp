#pragma once
// The parts of the application handle that the window and the headless
// command runner share: assets, version, folders and the page session.
#include "shell/app_folders.hpp"
#include "shell/app_handle.hpp"
#include "shell/asset_table.hpp"

namespace vb {

class StandardApp : public AppHandle {
 public:
  StandardApp(const AssetTable& assets, AppFolders folders, Session* session)
      : assets_(assets), folders_(std::move(folders)), session_(session) {}

  std::optional<std::string> asset(std::string_view path) const override;
  std::string_view version() const override;
  Result<std::filesystem::path> app_config_dir() const override { return folders_.config; }
  Result<std::filesystem::path> app_local_data_dir() const override { return folders_.local_data; }
  Session* session() override { return session_; }

 private:
  const AssetTable& assets_;
  AppFolders folders_;
  Session* session_;
};

}  // namespace vb
