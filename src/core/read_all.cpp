/*
 * Gathers a descriptor's data in 64 KiB blocks until read() returns 0, within a byte limit.
 */
#include "core/read_all.hpp"

#include <unistd.h>

#include <cerrno>

#include "core/io_error.hpp"

namespace vb {

Result<std::string> read_all(int fd, std::size_t max_bytes, const std::string& too_large) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (n == 0) return bytes;
    // bytes.size() never exceeds max_bytes, so this subtraction cannot wrap.
    if (static_cast<std::size_t>(n) > max_bytes - bytes.size()) return fail(too_large);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vb
