#include "shell/app_folders.hpp"

#include <string>

namespace vb {
namespace {

// The XDG rule: the variable when it holds an absolute path, else the
// fallback below HOME, else nothing can be named.
Result<std::filesystem::path> base_folder(const EnvironmentLookup& environment, const char* variable,
                                          std::string_view home_relative) {
  if (const char* value = environment(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  const char* home = environment("HOME");
  if (home == nullptr || home[0] != '/') return fail("unknown path");
  return std::filesystem::path(home) / home_relative;
}

}  // namespace

AppFolders resolve_app_folders(const EnvironmentLookup& environment) {
  AppFolders folders;
  const auto with_id = [](Result<std::filesystem::path> base) -> Result<std::filesystem::path> {
    if (!base) return base;
    return *base / bundle_identifier;
  };
  folders.config = with_id(base_folder(environment, "XDG_CONFIG_HOME", ".config"));
  folders.local_data = with_id(base_folder(environment, "XDG_DATA_HOME", ".local/share"));
  return folders;
}

}  // namespace vb
