#pragma once
// Hands saved files to the desktop's mail program as attachments of a new
// message; the user completes and sends it there.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "send/delivery.hpp"

namespace vb {

// Errors the mail program reports this early reach the user; after that the
// hand-off counts as done and the program is left to the user.
inline constexpr std::chrono::seconds mail_answer_window{3};

// Starts xdg-email with subject "Scan" and one --attach per file (argument
// vector, no shell). "err.mapi:dll" when it cannot be started, "err.mapi:N"
// when it ends with status N within the window. The items have empty targets:
// where the message goes is the user's choice.
Delivered hand_off_to_mail_client(const std::vector<std::filesystem::path>& files,
                                  const std::string& program = "xdg-email");

}  // namespace vb
