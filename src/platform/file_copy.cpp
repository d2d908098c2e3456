#include "platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/io_error.hpp"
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

struct Source {
  Descriptor fd;
  struct stat status{};
};

Result<Source> open_source(const std::filesystem::path& path) {
  Source source{Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))};
  if (source.fd.get() < 0 || ::fstat(source.fd.get(), &source.status) != 0) return fail(io_error_text(errno));
  return source;
}

// The copy is written in full and flushed before commit() names it; failing
// anywhere before, the unnamed or temporary file goes with `file`.
Result<std::filesystem::path> copy_and_commit(const Source& source, const std::filesystem::path& target,
                                              NextName next_name) {
  AtomicFile file = VB_TRY(AtomicFile::create(target, 0600, std::move(next_name)));
  // Set outright, as the creation mode would be narrowed by the umask.
  if (::fchmod(file.descriptor(), source.status.st_mode & 0777) != 0) return fail(io_error_text(errno));
  if (const std::error_code failed = copy_contents(source.fd.get(), file.descriptor())) {
    return fail(io_error_text(failed));
  }
  VB_TRY(file.commit());
  return file.target_path();
}

}  // namespace

Result<std::filesystem::path> copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                               NextName next_name) {
  const Source from = VB_TRY(open_source(source));
  // Without a rule a commit would replace; giving up on the taken name keeps
  // this call from ever doing so.
  if (!next_name) next_name = [](const std::filesystem::path& taken) { return taken; };
  return copy_and_commit(from, target, std::move(next_name));
}

Status copy_over_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  const Source from = VB_TRY(open_source(source));
  // stat() only looks: a FIFO is not opened, a link not written through. The
  // source itself is left as it is; replacing it by its own copy would gain
  // nothing and cost the whole copy.
  struct stat existing{};
  if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == from.status.st_dev &&
      existing.st_ino == from.status.st_ino) {
    return {};
  }
  VB_TRY(copy_and_commit(from, target, {}));
  return {};
}

}  // namespace vb
