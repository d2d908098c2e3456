// The Debian package built from this build tree, checked with Debian's own
// tools (dpkg-deb, desktop-file-validate, lintian).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "release_server.hpp"  // read_text
#include "runner_build.hpp"    // quoted
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run_command;

// Builds the package into a temporary folder, then examines it from the outside in: the file list,
// the unpacked program and icon, the declared dependencies, the desktop entry and finally the
// whole package with lintian. The package is only unpacked, not installed, so the test needs no
// root rights and leaves the system as it was. The later checks read files from that unpacked
// tree, so the extraction has to come before them.
TEST(DebianPackage, InstallsTheMarkedProgramItsDesktopEntryIconsAndUdevRule) {
  if (!fs::exists(VELLOBAR_BINARY_DIR "/bin/vellobar")) GTEST_SKIP() << "this build has no window program";
  testing::TempFolder temp;
  // The error output is captured too, so that a failed build explains itself in the assertion
  // below.
  const std::string built = run_command(quoted(VELLOBAR_SOURCE_DIR "/packaging/deb/build-deb") + " " +
                                        quoted(temp.path.string()) + " " + quoted(VELLOBAR_BINARY_DIR) + " 2>&1");
  // The version is part of the file name, so this line has to change along with the program's
  // version.
  const fs::path deb = temp.path / "vellobar_0.6.24_amd64.deb";
  ASSERT_TRUE(fs::exists(deb)) << built;

  // Keeps columns 1 and 6 of the listing, mode and path, which gives lines such as "-rwxr-xr-x
  // ./usr/bin/vellobar". Owner, size and date are dropped.
  const std::string contents = run_command("dpkg-deb -c " + quoted(deb.string()) + " | awk '{print $1, $6}'");
  for (const char* entry : {
           "-rwxr-xr-x ./usr/bin/vellobar",
           "-rw-r--r-- ./usr/share/applications/de.nordquillant.vellobar.desktop",
           "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/de.nordquillant.vellobar.svg",
           "-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/de.nordquillant.vellobar.png",
           "-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/de.nordquillant.vellobar.png",
           "-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/de.nordquillant.vellobar.png",
           "-rw-r--r-- ./lib/udev/rules.d/60-vellobar-scanjet.rules",
           "-rw-r--r-- ./usr/share/doc/vellobar/copyright",
       }) {
    EXPECT_NE(contents.find(std::string(entry) + "\n"), std::string::npos) << entry << "\n" << contents;
  }
  for (const char* absent : {"escl-sim", "vellobar-cmd"}) EXPECT_EQ(contents.find(absent), std::string::npos) << absent;

  const fs::path root = temp.path / "root";
  run_command("dpkg-deb -x " + quoted(deb.string()) + " " + quoted(root.string()));
  const std::string program = testing::read_text(root / "usr/bin/vellobar");
  // The field is the 10-character name followed by 22 bytes: "deb" takes 3 and 19 NULs fill the
  // rest. The NULs are built as a std::string because a literal would end at the first one.
  EXPECT_NE(program.find(std::string("VLPKGTYPE:deb") + std::string(19, '\0')), std::string::npos);
  // A field with all 22 bytes still NUL would mean that a copy of the marker was left unmarked.
  EXPECT_EQ(program.find(std::string("VLPKGTYPE:") + std::string(22, '\0')), std::string::npos);
  const std::string png = run_command("file -b " + quoted((root / "usr/share/icons/hicolor/48x48/apps/de.nordquillant.vellobar.png").string()));
  EXPECT_TRUE(png.starts_with("PNG image data, 48 x 48")) << png;

  const std::string depends = run_command("dpkg-deb -f " + quoted(deb.string()) + " Depends");
  for (const char* library : {"libc6", "libwebkit2gtk-4.1-0", "libcurl4", "libssl3", "pkexec"}) {
    // A substring match, so a package name with a suffix, such as libssl3t64, counts as well.
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  }

  const fs::path entry = root / "usr/share/applications/de.nordquillant.vellobar.desktop";
  // Compares the whole output, so a mere warning from the validator fails the test too, even with
  // exit code 0.
  EXPECT_EQ(run_command("desktop-file-validate " + quoted(entry.string()) + " 2>&1; echo rc=$?"), "rc=0\n");
  const std::string desktop = testing::read_text(entry);
  for (const char* line : {"Name=Vellobar\n", "GenericName[de]=Dokumentenscanner\n", "GenericName=Document Scanner\n",
                           "Exec=vellobar\n", "Icon=de.nordquillant.vellobar\n", "Categories=Graphics;Scanning;\n"}) {
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  }

  const std::string lintian = run_command("lintian --fail-on error " + quoted(deb.string()) + " 2>&1; echo rc=$?");
  // Only the end is compared: lintian may print warnings, and just findings at error level change
  // the exit code.
  EXPECT_TRUE(lintian.ends_with("rc=0\n")) << lintian;
}

}  // namespace
}  // namespace vb
