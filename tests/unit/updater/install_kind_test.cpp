/*
 * Checks two lookups the updater relies on: which kind of installation the recorded facts point
 * to, and which release file belongs to that kind. Both are written as tables of inputs and
 * expected results, with none as the answer where no update can be matched.
 */
#include "updater/install_kind.hpp"

#include <gtest/gtest.h>

namespace vb {
namespace {

// The Flatpak flag outranks everything, as the second row shows with all other facts set. After
// that the type is compared with its exact case, so "Deb" and "appimage" give none. "deb" together
// with the pacman flag becomes Pacman, while "AppImage" counts only with its flag.
TEST(InstallKindFor, FlatpakFirstThenTheRecordedType) {
  struct Case {
    bool flatpak_id;
    std::string_view type;
    bool appimage;
    bool pacman;
    InstallKind expected;
  };
  const Case cases[] = {
      {true, "", false, false, InstallKind::Flatpak},
      {true, "deb", true, true, InstallKind::Flatpak},
      {false, "deb", false, false, InstallKind::Deb},
      {false, "deb", false, true, InstallKind::Pacman},
      {false, "AppImage", true, false, InstallKind::AppImage},
      {false, "AppImage", false, false, InstallKind::none},
      {false, "rpm", false, true, InstallKind::Rpm},
      {false, "pacman", false, true, InstallKind::none},
      {false, "nsis", false, false, InstallKind::NsisSetup},
      {false, "msi", false, false, InstallKind::Msi},
      {false, "", true, true, InstallKind::none},
      {false, "appimage", true, false, InstallKind::none},
      {false, "Deb", false, false, InstallKind::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install_kind_for(c.flatpak_id, c.type, c.appimage, c.pacman), c.expected)
        << c.type << " flatpak=" << c.flatpak_id << " appimage=" << c.appimage << " pacman=" << c.pacman;
  }
}

TEST(ReleaseFileName, EachKindsPatternWithTheVersion) {
  const std::pair<InstallKind, std::string_view> cases[] = {
      {InstallKind::Flatpak, "vellobar-0.6.25-x86_64.flatpak"},
      {InstallKind::AppImage, "Vellobar_0.6.25_amd64.AppImage"},
      {InstallKind::Deb, "Vellobar_0.6.25_amd64.deb"},
      {InstallKind::Rpm, "Vellobar-0.6.25-1.x86_64.rpm"},
      {InstallKind::Pacman, "vellobar-0.6.25-1-x86_64.pkg.tar.zst"},
      {InstallKind::NsisSetup, "Vellobar_0.6.25_x64-setup.exe"},
      {InstallKind::Msi, "Vellobar_0.6.25_x64_de-DE.msi"},
      {InstallKind::none, ""},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(release_file_name(kind, "0.6.25"), name);
}

}  // namespace
}  // namespace vb
