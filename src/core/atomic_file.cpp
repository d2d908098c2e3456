#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "core/io_error.hpp"

namespace vb {
namespace {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status sync_and_close(int fd) {
  const bool synced = ::fsync(fd) == 0;
  const int sync_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced) return fail(io_error_text(sync_errno));
  if (!closed) return fail(io_error_text(errno));
  return {};
}

// 0, or the errno of the failure; EEXIST when the target is there already.
int place_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link fails when the name exists.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Enough for a folder full of "name (N)" files written at the same moment.
constexpr int max_name_attempts = 10000;

// ".<name>.<pid>.<sequence>.<random>.tmp" beside the target.
std::filesystem::path hidden_name(const std::filesystem::path& folder, const std::filesystem::path& target) {
  static std::atomic<unsigned> sequence{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%d.%u.%llx.tmp", static_cast<int>(::getpid()), sequence++,
                static_cast<unsigned long long>(random() & 0xFFFFFFu));
  std::string name = ".";
  name.append(target.filename().string()).append(suffix);
  return folder / name;
}

// A file without a name in `folder`: until commit gives it one, a crash or a
// kill leaves nothing behind, where a named temporary would stay beside the
// outputs for good. -1 where the file system (or a missing /proc, through which
// the file is named later) cannot give one; the caller then names it.
int open_unnamed(const std::filesystem::path& folder, mode_t mode) {
  static const bool proc_fd = ::access("/proc/self/fd", X_OK) == 0;
  if (!proc_fd) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// Gives the unnamed file its first name; 0 or the errno, EEXIST when taken.
int link_unnamed(int fd, const std::filesystem::path& to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

}  // namespace

Status sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  const bool synced = ::fsync(fd) == 0;
  const int sync_errno = errno;
  ::close(fd);
  // Some file systems cannot sync folders; the data itself is already safe.
  if (!synced && sync_errno != EINVAL && sync_errno != EROFS) return fail(io_error_text(sync_errno));
  return {};
}

void move_aside(const std::filesystem::path& path) {
  std::filesystem::path aside = path;
  aside += ".bad";
  std::error_code ignored;
  std::filesystem::rename(path, aside, ignored);
}

Status store_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  std::filesystem::path temporary = target;
  temporary.replace_extension("tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail(io_error_text(errno));
  // An older temporary may have been created with wider permissions.
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(io_error_text(error));
  }
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return written;
  }
  if (auto closed = sync_and_close(fd); !closed) {
    ::unlink(temporary.c_str());
    return closed;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail(io_error_text(error));
  }
  return sync_folder(folder_of(target));
}

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& target, mode_t mode, NextName next_name) {
  const std::filesystem::path folder = folder_of(target);
  if (const int fd = open_unnamed(folder, mode); fd >= 0) return AtomicFile(fd, target, {}, std::move(next_name));
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temporary = hidden_name(folder, target);
    // Read access too: writers such as libtiff read back what they wrote.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return AtomicFile(fd, target, std::move(temporary), std::move(next_name));
    if (errno != EEXIST) return fail(io_error_text(errno));
  }
  return fail(io_error_text(EEXIST));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(other.fd_), written_(other.written_), target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)), next_name_(std::move(other.next_name_)) {
  other.fd_ = -1;
  other.temporary_.clear();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

Status AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail(io_error_text(EBADF));
  VB_TRY(write_all(fd_, bytes));
  written_ += bytes.size();
  return {};
}

Status AtomicFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (fd_ < 0) return fail(io_error_text(EBADF));
  if (offset > written_ || bytes.size() > written_ - offset) return fail(io_error_text(EINVAL));
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Status AtomicFile::place_unnamed(int fd) {
  if (!next_name_) {
    // Replacing: named beside the target first, then renamed over it in one step.
    for (int attempt = 0;; ++attempt) {
      const std::filesystem::path temporary = hidden_name(folder_of(target_), target_);
      const int error = link_unnamed(fd, temporary);
      if (error == EEXIST && attempt < 16) continue;
      if (error != 0) return fail(io_error_text(error));
      if (::rename(temporary.c_str(), target_.c_str()) != 0) {
        const int rename_error = errno;
        ::unlink(temporary.c_str());
        return fail(io_error_text(rename_error));
      }
      return {};
    }
  }
  for (int attempt = 0;; ++attempt) {
    const int error = link_unnamed(fd, target_);
    if (error == 0) return {};
    if (error != EEXIST || attempt == max_name_attempts) return fail(io_error_text(error));
    std::filesystem::path next = next_name_(target_);
    if (next == target_) return fail(io_error_text(EEXIST));
    target_ = std::move(next);
  }
}

Status AtomicFile::commit() {
  if (fd_ < 0) return fail(io_error_text(EBADF));
  const int fd = fd_;
  fd_ = -1;
  if (temporary_.empty()) {
    if (::fsync(fd) != 0) {
      const int error = errno;
      ::close(fd);
      return fail(io_error_text(error));
    }
    const Status placed = place_unnamed(fd);
    const bool closed = ::close(fd) == 0;
    const int close_errno = errno;
    VB_TRY(placed);
    if (!closed) return fail(io_error_text(close_errno));
    return sync_folder(folder_of(target_));
  }
  VB_TRY(sync_and_close(fd));
  if (!next_name_) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(io_error_text(errno));
  } else {
    for (int attempt = 0;; ++attempt) {
      const int error = place_without_replacing(temporary_, target_);
      if (error == 0) break;
      if (error != EEXIST || attempt == max_name_attempts) return fail(io_error_text(error));
      std::filesystem::path next = next_name_(target_);
      if (next == target_) return fail(io_error_text(EEXIST));
      target_ = std::move(next);
    }
  }
  temporary_.clear();
  return sync_folder(folder_of(target_));
}

}  // namespace vb
