/*
 * Turns a path into an absolute, percent-encoded file URI, passes it to xdg-open and leaves the
 * child to a background reaper.
 */
#include "platform/open_path.hpp"

#include <filesystem>
#include <string>

#include "platform/spawn.hpp"

namespace vb {
namespace {

std::string file_uri(std::string_view path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ignored);
  // On failure absolute() returns an empty path, so the path is then used as given.
  if (absolute.empty()) absolute = std::filesystem::path(path);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Bytes are taken unsigned, or those above 0x7F would index hex negatively; UTF-8 "é" (C3 A9)
  // becomes "%C3%A9".
  for (unsigned char c : absolute.string()) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (unreserved) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0xF];
    }
  }
  return uri;
}

}  // namespace

Status open_in_explorer(std::string_view path) {
  const pid_t pid = VB_TRY(spawn_program("xdg-open", {file_uri(path)}));
  reap_in_background(pid);
  return {};
}

}  // namespace vb
