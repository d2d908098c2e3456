#pragma once
// The whole run of the desktop program around a command table: page folder,
// application context, window and event loop, clean-up. Ends the process.
#include <span>

#include "shell/dispatcher.hpp"

namespace vb::gtk {

[[noreturn]] void run_desktop(int argc, char** argv, std::span<const CommandSpec> commands);

}  // namespace vb::gtk
