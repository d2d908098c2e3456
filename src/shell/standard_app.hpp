#pragma once
// The parts of the application handle that the window and the headless
// command runner share: assets, version, folders and the page session.
#include "shell/app_handle.hpp"
#include "shell/asset_table.hpp"

namespace vb {

class StandardApp : public AppHandle {
 public:
  StandardApp(const AssetTable& assets, Environment environment, Session* session)
      : assets_(assets), environment_(std::move(environment)), session_(session) {}

  std::optional<std::string> asset(std::string_view path) const override;
  std::string_view version() const override;
  KnownFolders known_folders() const override { return resolve_known_folders(environment_); }
  Result<std::filesystem::path> app_config_dir() const override { return app_config_folder(known_folders()); }
  Result<std::filesystem::path> app_local_data_dir() const override { return app_local_data_folder(known_folders()); }
  Session* session() override { return session_; }

 private:
  const AssetTable& assets_;
  Environment environment_;
  Session* session_;
};

}  // namespace vb
