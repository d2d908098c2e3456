#include "updater/install_update.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/io_error.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "platform/spawn.hpp"
#include "updater/update_config.hpp"

namespace vb {

namespace fs = std::filesystem;

namespace {

std::string program_error(const std::string& program, std::string_view detail) {
  return "err.update_install:" + program + ": " + std::string(detail);
}

// dpkg asks its questions (about a changed configuration file) on standard
// input: the package tools keep this program's.
constexpr LaunchOptions tool_launch{.inherit_input = true};

std::string exit_status_text(const ProgramEnding& ending) {
  if (ending.signalled) return "signal: " + std::to_string(ending.code);
  // Exit codes here are 0 to 255, so the hexadecimal form that large
  // Windows codes take never arises.
  return "exit code: " + std::to_string(ending.code);
}

}  // namespace

std::string install_error(const std::error_code& error) { return "err.update_install:" + io_error_text(error); }

Status run_and_wait(const std::string& program, const std::vector<std::string>& arguments) {
  const auto started = start_program(program, arguments, tool_launch);
  if (!started) return fail(program_error(program, io_error_text(started.error())));
  const auto ending = wait_for_program(*started);
  if (!ending) return fail(program_error(program, io_error_text(ending.error())));
  if (ending->succeeded()) return {};
  return fail(program_error(program, exit_status_text(*ending)));
}

Status spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  // The new program must outlive this one's end (which follows at once) and
  // its terminal's hang-up; like every started program it holds none of this
  // program's sockets, pipes or the downloaded file open.
  LaunchOptions detached = tool_launch;
  detached.own_session = true;
  const auto started = start_program(program, arguments, detached);
  if (!started) return fail(program_error(program, io_error_text(started.error())));
  reap_in_background(*started);
  return {};
}

std::string flatpak_scope(const fs::path& flatpak_info) {
  std::ifstream in(flatpak_info, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // A file that cannot be opened leaves the text empty, so it finds no marker and ends up as
  // "--system" too.
  const bool user = !in.bad() && is_valid_utf8(text) && text.find(flatpak_user_marker) != std::string::npos;
  return user ? "--user" : "--system";
}

// A call marked true changes the installed program and has to succeed before the relaunch behind
// it starts. The two Windows installers are a single call that is not waited for.
std::vector<ProgramCall> install_calls(InstallKind kind, const std::string& file, const std::string& scope,
                                       const std::string& appimage) {
  const std::string installed(installed_program);
  switch (kind) {
    case InstallKind::NsisSetup:
      return {{false, file, {"/P", "/R", "/UPDATE"}}};
    case InstallKind::Msi:
      return {{false, "msiexec.exe", {"/i", file, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True"}}};
    case InstallKind::Flatpak:
      // The --host option runs the command outside the sandbox, where the flatpak tool and its
      // installations are.
      return {{true, "flatpak-spawn", {"--host", "flatpak", "install", scope, "-y", "--noninteractive", file}},
              {false, "flatpak-spawn", {"--host", "flatpak", "run", std::string(flatpak_app_id)}}};
    case InstallKind::AppImage:
      return {{false, appimage, {}}};
    case InstallKind::Deb:
      // pkexec asks through the session's polkit agent.
      return {{true, "pkexec", {"apt-get", "install", "-y", file}}, {false, installed, {}}};
    case InstallKind::Rpm:
      return {{true, "pkexec", {"rpm", "-U", file}}, {false, installed, {}}};
    case InstallKind::Pacman:
      return {{true, "pkexec", {"pacman", "-U", "--noconfirm", file}}, {false, installed, {}}};
    case InstallKind::none:
      break;
  }
  return {};
}

Status replace_appimage(const fs::path& file, const fs::path& target) {
  // Staged beside the target, so the rename stays in one directory and swaps the program in one
  // step. A copy straight onto the target could leave half a program when it fails.
  fs::path staged = target;
  staged += ".new";
  std::error_code error;
  // The download is an ordinary 0644 file: renamed over the AppImage as it is,
  // the user's program would no longer start, nor would the relaunch below.
  struct stat old_file{};
  // An old mode of 0644 becomes 0744 and 0755 stays as it is; when the old file cannot be
  // examined, 0755 is used.
  const mode_t mode = ::stat(target.c_str(), &old_file) == 0 ? (old_file.st_mode & 07777) | S_IXUSR : 0755;
  const auto give_up = [&](const std::error_code& cause) -> Status {
    // The cause may be a reference to the outer error, so the clean-up reports into a code of its
    // own and leaves the message intact.
    std::error_code ignored;
    fs::remove(staged, ignored);
    return fail(install_error(cause));
  };
  if (!fs::copy_file(file, staged, fs::copy_options::overwrite_existing, error)) return give_up(error);
  if (::chmod(staged.c_str(), mode) != 0) return give_up(std::error_code(errno, std::generic_category()));
  fs::rename(staged, target, error);
  if (error) return give_up(error);
  return {};
}

Status install_update(InstallKind kind, const fs::path& file) {
  std::string appimage;
  if (kind == InstallKind::AppImage) {
    const char* variable = std::getenv("APPIMAGE");
    if (variable == nullptr) return fail("err.update_install:APPIMAGE");
    appimage = variable;
    // Has to be done before the calls below, because the relaunch starts whatever lies at this
    // path.
    VB_TRY(replace_appimage(file, appimage));
  }
  const std::string scope = kind == InstallKind::Flatpak ? flatpak_scope(std::string(flatpak_info_file)) : "";
  for (const ProgramCall& call : install_calls(kind, path_text(file), scope, appimage)) {
    if (call.wait) VB_TRY(run_and_wait(call.program, call.arguments));
    else VB_TRY(spawn_detached(call.program, call.arguments));
  }
  return {};
}

}  // namespace vb
