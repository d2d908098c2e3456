/*
 * Works out how the running copy was installed and which release file fits it. detect_install_kind
 * gathers facts from the environment, the executable's marker and the file system and hands them
 * to install_kind_for, which decides from its arguments alone. release_file_name turns a kind and
 * a version into a file name through one table of patterns. A kind without a row there gets an
 * empty name.
 */
#include "updater/install_kind.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "updater/package_marker.hpp"
#include "updater/update_config.hpp"

namespace vb {
namespace {

struct KindRow {
  InstallKind kind;
  std::string_view release_file;  // "{}" stands for the version
};

constexpr std::array kind_rows{
    KindRow{InstallKind::Flatpak, "vellobar-{}-x86_64.flatpak"},
    KindRow{InstallKind::AppImage, "Vellobar_{}_amd64.AppImage"},
    KindRow{InstallKind::Deb, "Vellobar_{}_amd64.deb"},
    KindRow{InstallKind::Rpm, "Vellobar-{}-1.x86_64.rpm"},
    KindRow{InstallKind::Pacman, "vellobar-{}-1-x86_64.pkg.tar.zst"},
    KindRow{InstallKind::NsisSetup, "Vellobar_{}_x64-setup.exe"},
    KindRow{InstallKind::Msi, "Vellobar_{}_x64_de-DE.msi"},
};

bool environment_has(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

std::string release_file_name(InstallKind kind, std::string_view version) {
  for (const KindRow& row : kind_rows) {
    if (row.kind != kind) continue;
    std::string name(row.release_file);
    // Relies on each pattern holding "{}": without it find gives npos and replace throws
    // std::out_of_range. Version 0.6.24 makes "Vellobar_0.6.24_amd64.deb" from the deb pattern.
    name.replace(name.find("{}"), 2, version);
    return name;
  }
  return {};
}

InstallKind install_kind_for(bool flatpak_id_set, std::string_view package_type, bool appimage_set,
                             bool pacman_exists) {
  if (flatpak_id_set) return InstallKind::Flatpak;
  // The pacman package is made from the deb and keeps its mark, so pacman's
  // presence tells the two apart. A copy marked pacman itself has no kind.
  if (package_type == "deb") return pacman_exists ? InstallKind::Pacman : InstallKind::Deb;
  // The mark alone is not enough: install_update needs the path in APPIMAGE to know which file to
  // replace and start again.
  if (package_type == "AppImage") return appimage_set ? InstallKind::AppImage : InstallKind::none;
  if (package_type == "rpm") return InstallKind::Rpm;
  if (package_type == "nsis") return InstallKind::NsisSetup;
  if (package_type == "msi") return InstallKind::Msi;
  return InstallKind::none;
}

InstallKind detect_install_kind() {
  struct stat info{};
  const bool pacman_exists = ::stat(std::string(pacman_program).c_str(), &info) == 0;
  return install_kind_for(environment_has("FLATPAK_ID"), recorded_package_type(), environment_has("APPIMAGE"),
                          pacman_exists);
}

}  // namespace vb
