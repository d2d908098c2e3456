#pragma once
// What every program that holds a page session does around its run: the
// per-process page folder, its removal at the end, and leaving the process
// without running static destructors while job threads may still be live.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// The start-up failure's fixed label, followed by ": " and the system's text.
inline constexpr std::string_view temp_folder_failure = "Temp-Verzeichnis";
inline constexpr int fatal_start_exit_code = 101;

// "vellobar-<pid>" inside `temp_root`, created with mode 0700 (parents as
// needed). An existing entry is used only when it is a real folder owned by
// this user; its mode is then narrowed to 0700. Errors are the system's text.
Result<std::filesystem::path> create_page_folder(const std::filesystem::path& temp_root, pid_t pid);

// Marks the page folder as in use for as long as this process lives (a lock
// that the system lets go when the process ends, however it ends).
Status hold_page_folder(const std::filesystem::path& folder);

// Removes the page folders in `temp_root` that a crashed run of ours left
// behind, with every scanned page in them: real folders named
// "vellobar-<pid>", owned by this user, whose process is gone and which no
// process holds. Anything else is left alone; failures are ignored.
void remove_stale_page_folders(const std::filesystem::path& temp_root, pid_t own_pid) noexcept;

// The system temporary folder ($TMPDIR, else /tmp); it must be a folder.
Result<std::filesystem::path> system_temp_folder();

// Creates the page folder in the system temporary folder, or writes
// "Temp-Verzeichnis: <error>" to standard error and ends the process with 101.
std::filesystem::path create_page_folder_or_exit();

// Removes the folder and everything in it; failures are ignored.
void remove_page_folder(const std::filesystem::path& folder) noexcept;

// Flushes the standard streams and ends the process at once.
[[noreturn]] void end_process(int code) noexcept;

}  // namespace vb
