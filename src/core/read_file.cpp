#include "core/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/io_error.hpp"
#include "core/read_all.hpp"

namespace vb {
namespace {

std::string too_large_text(std::size_t max_bytes) {
  return "file is larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

Result<std::string> read_regular(int fd, std::size_t max_bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(io_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail(S_ISDIR(info.st_mode) ? io_error_text(EISDIR) : "not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return fail(too_large_text(max_bytes));
  // The size is checked again while reading: the file may grow meanwhile.
  return read_all(fd, max_bytes, too_large_text(max_bytes));
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(io_error_text(errno));
  auto bytes = read_regular(fd, max_bytes);
  ::close(fd);
  return bytes;
}

}  // namespace vb
