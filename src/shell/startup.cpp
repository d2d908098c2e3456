#include "shell/startup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/io_error.hpp"

namespace vb {

Result<std::filesystem::path> system_temp_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return fail(io_error_text(error));
  return folder;
}

Result<std::filesystem::path> create_page_folder(const std::filesystem::path& temp_root, pid_t pid) {
  const std::filesystem::path folder = temp_root / ("vellobar-" + std::to_string(pid));
  std::error_code error;
  std::filesystem::create_directories(temp_root, error);
  if (error) return fail(io_error_text(error));
  if (::mkdir(folder.c_str(), 0700) == 0) return folder;
  if (errno != EEXIST) return fail(io_error_text(errno));
  // Left over from an earlier process with our id, or planted by someone else
  // in a shared /tmp: scanned documents go only into a real folder of ours.
  struct stat existing {};
  if (::lstat(folder.c_str(), &existing) != 0) return fail(io_error_text(errno));
  if (!S_ISDIR(existing.st_mode)) return fail(io_error_text(ENOTDIR));
  if (existing.st_uid != ::geteuid()) return fail(io_error_text(EPERM));
  if ((existing.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return fail(io_error_text(errno));
  return folder;
}

namespace {

constexpr std::string_view page_folder_prefix = "vellobar-";

// The process id a folder name stands for, when it is one of ours.
std::optional<pid_t> page_folder_pid(std::string_view name) {
  if (!name.starts_with(page_folder_prefix)) return std::nullopt;
  const std::string_view digits = name.substr(page_folder_prefix.size());
  if (digits.empty() || digits.size() > 9 || digits.front() == '0') return std::nullopt;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A process that exists, even one we may not signal, may still be ours.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

Status hold_page_folder(const std::filesystem::path& folder) {
  // Kept open until the process ends: the lock goes with the last descriptor.
  // Close-on-exec, so programs started later do not keep it past our end.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(io_error_text(error));
  }
  return {};
}

void remove_stale_page_folders(const std::filesystem::path& temp_root, pid_t own_pid) noexcept {
  std::error_code error;
  for (std::filesystem::directory_iterator it(temp_root, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path folder = it->path();
    const auto pid = page_folder_pid(folder.filename().native());
    if (!pid || *pid == own_pid || process_alive(*pid)) continue;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // The id may be that of a live run we cannot see (another pid namespace
    // sharing this folder): such a run holds its folder, and a held folder
    // stays.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (unheld) remove_page_folder(folder);
    ::close(fd);
  }
}

std::filesystem::path create_page_folder_or_exit() {
  Result<std::filesystem::path> folder = system_temp_folder();
  if (folder) remove_stale_page_folders(*folder, ::getpid());
  if (folder) folder = create_page_folder(*folder, ::getpid());
  // Without the mark a later run would still see our process alive; failing
  // to set it only weakens that second guard.
  if (folder) (void)hold_page_folder(*folder);
  if (!folder) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(temp_folder_failure.size()), temp_folder_failure.data(),
                 folder.error().c_str());
    end_process(fatal_start_exit_code);
  }
  return *folder;
}

void remove_page_folder(const std::filesystem::path& folder) noexcept {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void end_process(int code) noexcept {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace vb
