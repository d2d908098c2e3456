/*
 * Gathers a descriptor's remaining data in 64 KiB blocks until read() returns 0.
 */
#include "core/read_to_end.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/io_error.hpp"

namespace vb {

Result<std::string> read_to_end(int fd) {
  std::string bytes;
  struct stat info{};
  // The size only saves reallocations; the loop decides where the data ends, so a failed fstat is
  // ignored.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vb
