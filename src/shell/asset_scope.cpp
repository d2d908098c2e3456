/*
 * Turns an asset URL into file bytes in strict order: strip the prefix, cut the query, decode,
 * resolve links on both sides, compare folders, and only then open and read. The comparison works
 * on resolved paths, so ".." or a link in the request is judged by where it leads. Each failing
 * step returns at once with its own text.
 */
#include "shell/asset_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/io_error.hpp"
#include "core/read_all.hpp"

namespace vb {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares whole path components, so /data/tess does not contain /data/tessdata/x. The folder
// itself is not inside either, since a component must remain after it.
bool lies_inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return f != file.end();
}

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // "%41" gives 4 * 16 + 1 = 65, the letter A; "%4" at the end fails for want of a second digit.
    if (c == '%') {
      const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) return fail("malformed escape");
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return fail("NUL in path");
    out += c;
  }
  return out;
}

Result<std::string> read_scoped_asset(std::string_view url, const std::filesystem::path& scope) {
  if (!url.starts_with(asset_url_prefix)) return fail("not an asset URL");
  std::string_view encoded = url.substr(asset_url_prefix.size());
  // Cut before decoding, so an escaped "%3F" stays part of the file name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  const std::filesystem::path requested = VB_TRY(percent_decode(encoded));
  if (!requested.is_absolute()) return fail("not an absolute path");

  std::error_code error;
  const std::filesystem::path real_scope = std::filesystem::canonical(scope, error);
  if (error) return fail(io_error_text(error));
  const std::filesystem::path real_file = std::filesystem::canonical(requested, error);
  if (error) return fail(io_error_text(error));
  if (!lies_inside(real_file, real_scope)) return fail("outside the asset scope");

  // The canonical path holds no link; O_NOFOLLOW keeps a link swapped in since
  // from leading elsewhere.
  const int fd = ::open(real_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(io_error_text(errno));
  struct stat info {};
  // Opening a folder read-only succeeds, so the type is checked on the descriptor itself.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  auto bytes = read_all(fd);
  ::close(fd);
  return bytes;
}

}  // namespace vb
