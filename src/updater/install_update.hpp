#pragma once
// Handing a verified release file to the installer or package tool of its
// install kind.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "updater/install_kind.hpp"

namespace vb {

struct ProgramCall {
  bool wait = false;  // run_and_wait, else spawn_detached
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const ProgramCall&) const = default;
};

// "--user" when the sandbox's /.flatpak-info text names the user's flatpak
// folder, else "--system" (also when it cannot be read).
std::string flatpak_scope(const std::filesystem::path& flatpak_info);

// The programs an install kind starts for `file`, in order. `appimage` is the
// path in APPIMAGE (the relaunched program for that kind).
std::vector<ProgramCall> install_calls(InstallKind kind, const std::string& file, const std::string& flatpak_scope,
                                       const std::string& appimage);

// Replaces the AppImage at `target` with `file` through `target` + ".new",
// keeping the old file's mode (and at least owner execute).
Status replace_appimage(const std::filesystem::path& file, const std::filesystem::path& target);

// Runs the install of `kind` for the downloaded `file`; the first failing step
// ends it with its error.
Status install_update(InstallKind kind, const std::filesystem::path& file);

// Starts the program (a path, or a name looked up on PATH) and waits for its
// end. "err.update_install:<program>: " and the system's message when it
// cannot start, "exit code: N" when it ends with N other than 0, "signal: N"
// when a signal ends it.
Status run_and_wait(const std::string& program, const std::vector<std::string>& arguments);

// Starts the program in a session of its own and does not wait: it runs on
// after this program has ended. Same start failure text as run_and_wait.
Status spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

// "err.update_install:" and the system's message.
std::string install_error(const std::error_code& error);

}  // namespace vb
