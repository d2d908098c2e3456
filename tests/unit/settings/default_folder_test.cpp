/*
 * Checks the folder that scans go to by default, using a temporary HOME: "Scans" is joined to the
 * documents folder when user-dirs.dirs names one, otherwise to home.
 */
#include "settings/default_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "config_test_folder.hpp"

namespace fs = std::filesystem;
using vb::testing::ConfigTestFolder;
using vb::testing::write_file;

namespace {

TEST(DefaultFolder, ScansInDocumentsElseInHome) {
  ConfigTestFolder folder;
  const std::string home = folder.home.string();
  EXPECT_EQ(vb::default_folder(folder.folders()), home + "/Scans");

  write_file(folder.home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(vb::default_folder(folder.folders()), home + "/Dokumente/Scans");
  // The lookup just builds a path: "Dokumente" is named in the result but not created on disk.
  EXPECT_FALSE(fs::exists(folder.home / "Dokumente"));

  write_file(folder.home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/archiv\"\n");
  EXPECT_EQ(vb::default_folder(folder.folders()), "/srv/archiv/Scans");
}

TEST(DefaultFolder, NeverFails) {
  EXPECT_EQ(vb::default_folder(vb::resolve_known_folders({})), "");

  vb::Environment latin1_home;
  // \xFC on its own is not valid UTF-8; it comes back as EF BF BD, the replacement character.
  latin1_home.variables = {{"HOME", "/home/j\xFCrgen"}};
  EXPECT_EQ(vb::default_folder(vb::resolve_known_folders(latin1_home)), "/home/j\xEF\xBF\xBDrgen/Scans");
}

}  // namespace
