#include <filesystem>

#include "core/json_path.hpp"
#include "core/text.hpp"

namespace vb {

Status json_path_check(std::string_view path) {
  // The system calls would end the path at a NUL, after the check passed.
  if (path.find('\0') != std::string_view::npos) return fail("err.import");
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || name == "." || name == "..") return fail("err.import");
  const auto dot = name.rfind('.');
  // A file name whose only dot is its first character (".json") has no extension.
  if (dot == std::string::npos || dot == 0) return fail("err.import");
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(extension) || extension.size() != 4 || ascii_lower(extension) != "json") {
    return fail("err.import");
  }
  return {};
}

}  // namespace vb
