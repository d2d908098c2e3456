/*
 * Checks how the user's folders are worked out from environment variables and the user-dirs.dirs
 * file. Most tests pass in a made-up environment, so results do not depend on who runs them; the
 * last one reads the real process environment. Resolution goes from variables to base folders, and
 * from those to the application's own folders. The documents folder takes a further step, since
 * its path is read from a file in the config folder.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using TempDir = vb::testing::TempFolder;

vb::Environment environment(std::initializer_list<std::pair<const std::string, std::string>> variables) {
  vb::Environment result;
  result.variables = variables;
  return result;
}

// Turns a missing folder into a visible word, so one string column in a table can expect either a
// path or none.
std::string text(const std::optional<fs::path>& path) { return path ? path->string() : "<none>"; }

// An absolute XDG variable wins, and otherwise the folder is derived from HOME. XDG_CONFIG_HOME
// works without HOME, but a relative HOME counts as missing, so all three folders are empty.
TEST(KnownFolders, FollowTheXdgVariablesAndHome) {
  struct Case {
    vb::Environment env;
    std::string roaming, local, profile;
  };
  const std::vector<Case> cases = {
      {environment({{"HOME", "/h"}}), "/h/.config", "/h/.local/share", "/h"},
      {environment({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}}), "/c", "/d", "/h"},
      // Relative or empty folder variables do not count.
      {environment({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel/c"}, {"XDG_DATA_HOME", "d"}}), "/h/.config",
       "/h/.local/share", "/h"},
      {environment({{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}}), "/h/.config",
       "/h/.local/share", "/h"},
      {environment({{"XDG_CONFIG_HOME", "/c"}}), "/c", "<none>", "<none>"},
      {environment({{"HOME", "relative"}}), "<none>", "<none>", "<none>"},
      {environment({}), "<none>", "<none>", "<none>"},
  };
  for (const Case& c : cases) {
    const vb::KnownFolders folders = vb::resolve_known_folders(c.env);
    EXPECT_EQ(text(folders.roaming_app_data), c.roaming) << c.roaming;
    EXPECT_EQ(text(folders.local_app_data), c.local) << c.roaming;
    EXPECT_EQ(text(folders.profile), c.profile) << c.roaming;
    // No user-dirs.dirs is expected under these invented paths, and documents has no default.
    EXPECT_FALSE(folders.documents);
  }
}

// Configuration hangs off the roaming folder, data and tessdata off the local one, so
// XDG_DATA_HOME moves just the latter two. Without a base folder the result is an error instead of
// a relative path.
TEST(KnownFolders, AppFoldersCarryTheBundleIdentifier) {
  const auto folders = vb::resolve_known_folders(environment({{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}}));
  EXPECT_EQ(vb::app_config_folder(folders).value(), "/h/.config/de.nordquillant.vellobar");
  EXPECT_EQ(vb::app_local_data_folder(folders).value(), "/d/de.nordquillant.vellobar");
  EXPECT_EQ(vb::tessdata_folder(folders).value(), "/d/de.nordquillant.vellobar/tessdata");

  const auto nothing = vb::resolve_known_folders(environment({}));
  for (const auto& result :
       {vb::app_config_folder(nothing), vb::app_local_data_folder(nothing), vb::tessdata_folder(nothing)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "unknown path");
  }
}

TEST(KnownFolders, DocumentsComeFromUserDirsInTheConfigFolder) {
  // This test needs real directories, because the resolver opens the file itself.
  TempDir home;
  fs::create_directories(home.path / "cfg");
  std::ofstream(home.path / "cfg" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  const auto env = environment({{"HOME", home.path.string()}, {"XDG_CONFIG_HOME", (home.path / "cfg").string()}});
  EXPECT_EQ(text(vb::resolve_known_folders(env).documents), (home.path / "Dokumente").string());

  // The file in $HOME/.config is not read when XDG_CONFIG_HOME points elsewhere.
  fs::create_directories(home.path / ".config");
  // Moving the file, not copying it, lets the same environment show that there is no fallback to
  // $HOME/.config. Dropping XDG_CONFIG_HOME then finds it again.
  fs::rename(home.path / "cfg" / "user-dirs.dirs", home.path / ".config" / "user-dirs.dirs");
  EXPECT_FALSE(vb::resolve_known_folders(env).documents);
  EXPECT_EQ(text(vb::resolve_known_folders(environment({{"HOME", home.path.string()}})).documents),
            (home.path / "Dokumente").string());
}

// Values must be in closed double quotes and either absolute or start with $HOME as a whole name,
// so $HOMEWORK is refused. The last matching line wins, backslash escapes are undone, and a
// trailing slash goes unless the path is just "/". Spaces around '=' and a carriage return at the
// end are accepted, which goes beyond shell syntax.
TEST(KnownFolders, UserDirsLinesAreReadAsTheShellWould) {
  struct Case {
    std::string file;
    std::string documents;
  };
  const std::vector<Case> cases = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
      {"  XDG_DOCUMENTS_DIR = \"$HOME/Docs/\"\r\n", "/home/u/Docs"},
      {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"", "/srv/shared docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", "/home/u/say \"hi\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n", "/home/u/second"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"/\"\n", "/"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/commented\"\n", "<none>"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", "<none>"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/docs\"\n", "<none>"},
      {"XDG_DOCUMENTS_DIRS=\"$HOME/docs\"\n", "<none>"},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", "<none>"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", "<none>"},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "<none>"},
      {"", "<none>"},
  };
  for (const Case& c : cases) {
    // The home folder is given with a trailing slash, yet "$HOME/Docs" must come out with single
    // slashes.
    EXPECT_EQ(text(vb::documents_from_user_dirs(c.file, fs::path("/home/u/"))), c.documents) << c.file;
  }
  // With no home folder, a $HOME entry cannot be resolved, but an absolute one still can.
  EXPECT_FALSE(vb::documents_from_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt));
  EXPECT_EQ(text(vb::documents_from_user_dirs("XDG_DOCUMENTS_DIR=\"/abs\"\n", std::nullopt)), "/abs");
}

// The byte FC alone is not valid UTF-8 and becomes U+FFFD, three bytes long; the proper two-byte
// form of the same letter is left alone.
TEST(KnownFolders, PathTextReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(vb::path_text(fs::path("/home/j\xC3\xBCrgen")), "/home/j\xC3\xBCrgen");
  EXPECT_EQ(vb::path_text(fs::path("/home/j\xFCrgen")), "/home/j\xEF\xBF\xBDrgen");
}

TEST(KnownFolders, CaptureCopiesTheProcessEnvironment) {
  const vb::Environment captured = vb::capture_process_environment();
  for (const auto& [name, value] : captured.variables) {
    // HOME is compared separately below, and there just when the process has a non-empty value for
    // it.
    if (name == "HOME") continue;
    const char* actual = std::getenv(name.c_str());
    // Has to stop the test, since the next comparison would read through a null pointer.
    ASSERT_NE(actual, nullptr) << name;
    EXPECT_EQ(value, actual) << name;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    EXPECT_EQ(captured.find("HOME").value_or(""), home);
  }
}

}  // namespace
