#pragma once
// Starting the package tools and installers of an update: an argument
// vector, never a shell.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace vb {

// Starts the program (a path, or a name looked up on PATH) and waits for its
// end. "err.update_install:<program>: " and the system's message when it
// cannot start, "exit code: N" when it ends with N other than 0, "signal: N"
// when a signal ends it.
Status run_and_wait(const std::string& program, const std::vector<std::string>& arguments);

// Starts the program in a session of its own with only the standard streams
// open and does not wait: it runs on after this program has ended. Same start
// failure text as run_and_wait.
Status spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

// How a waited program ended, from its waitpid status.
std::string exit_status_text(int wait_status);

}  // namespace vb
