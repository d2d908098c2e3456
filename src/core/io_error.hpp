#pragma once
// Display texts of failures, the one error string a command rejects with.
#include <string>
#include <string_view>
#include <system_error>

namespace vb {

// The system's message for an errno value, then " (os error N)".
std::string io_error_text(int errno_value);
std::string io_error_text(const std::error_code& code);
// A failure of the desktop shell (window, event emission, path resolution)
// keeps the shell's own display text.
inline std::string host_error_text(std::string_view shell_text) { return std::string(shell_text); }
// A page handed to a channel whose receiving side has ended.
inline std::string channel_closed_text() { return "sending on a closed channel"; }

}  // namespace vb
