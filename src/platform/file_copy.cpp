#include "platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/descriptor.hpp"

namespace vb {
namespace {

using detail::Descriptor;

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code copy_by_reading(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return {};
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return last_error();
      done += written;
    }
  }
}

// The kernel copies (sharing extents where the file system can); across file
// systems or kernels that cannot, the bytes go through a buffer.
std::error_code copy_contents(int from, int to) {
  bool copied_any = false;
  for (;;) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) return {};
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM;
    if (!unsupported || copied_any) return last_error();
    return copy_by_reading(from, to);
  }
}

std::error_code finish(Descriptor& from, Descriptor& to, const struct stat& source) {
  if (std::error_code failed = copy_contents(from.get(), to.get())) return failed;
  if (::fchmod(to.get(), source.st_mode & 0777) != 0) return last_error();
  return to.close();
}

}  // namespace

std::error_code copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return last_error();
  struct stat status{};
  if (::fstat(from.get(), &status) != 0) return last_error();
  // O_EXCL fails on any existing name, a symbolic link even when it dangles.
  Descriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (to.get() < 0) return last_error();
  const std::error_code failed = finish(from, to, status);
  if (failed) ::unlink(target.c_str());
  return failed;
}

std::error_code copy_over_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return last_error();
  struct stat status{};
  if (::fstat(from.get(), &status) != 0) return last_error();
  // Opened without truncating, so the identity is checked on the very file
  // that will be written, with no gap between test and use.
  Descriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (to.get() < 0) return last_error();
  struct stat existing{};
  if (::fstat(to.get(), &existing) != 0) return last_error();
  if (existing.st_dev == status.st_dev && existing.st_ino == status.st_ino) return {};
  if (::ftruncate(to.get(), 0) != 0) return last_error();
  return finish(from, to, status);
}

}  // namespace vb
