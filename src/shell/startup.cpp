#include "shell/startup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

std::filesystem::path create_page_folder_or_exit() {
  Result<std::filesystem::path> folder = system_temp_folder();
  if (folder) folder = create_page_folder(*folder, ::getpid());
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
