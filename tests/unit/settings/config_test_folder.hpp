#pragma once
// A temporary home folder for the tests of the stored settings files, with the
// environment that points the folder resolver at it.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/known_folders.hpp"
#include "support/temp_folder.hpp"

namespace vb::testing {

struct ConfigTestFolder {
  TempFolder temporary;
  std::filesystem::path home = temporary.path;

  Environment environment() const {
    Environment env;
    env.variables = {{"HOME", home.string()}};
    return env;
  }
  KnownFolders folders() const { return resolve_known_folders(environment()); }
  std::filesystem::path app_folder() const { return home / ".config" / "de.nordquillant.vellobar"; }
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vb::testing
