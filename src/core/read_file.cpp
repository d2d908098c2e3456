#include "core/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/io_error.hpp"
#include "core/read_all.hpp"

namespace vb {

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  auto bytes = read_all(fd);
  ::close(fd);
  return bytes;
}

}  // namespace vb
