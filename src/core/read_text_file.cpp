#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/io_error.hpp"
#include "core/json_path.hpp"
#include "core/read_all.hpp"
#include "core/text.hpp"

namespace vb {

Result<std::string> read_text_file(std::string_view path) {
  VB_TRY(json_path_check(path));
  const std::string name(path);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  auto text = read_all(fd);
  ::close(fd);
  if (!text) return text;
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace vb
