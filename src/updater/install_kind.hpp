#pragma once
// How the running copy was installed, and which release file fits it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vb {

enum class InstallKind : std::uint8_t {
  Flatpak = 0,
  AppImage = 1,
  Deb = 2,
  Rpm = 3,
  Pacman = 4,
  NsisSetup = 5,
  Msi = 6,
  none = 255,
};

// The release file of a kind: its pattern with "{}" replaced by `version`.
// Empty for none.
std::string release_file_name(InstallKind kind, std::string_view version);

// The rule itself: FLATPAK_ID first, then the recorded package type.
InstallKind install_kind_for(bool flatpak_id_set, std::string_view package_type, bool appimage_set,
                             bool pacman_exists);

// The running copy's kind from the process environment, the executable's
// marker and the file system.
InstallKind detect_install_kind();

}  // namespace vb
