// The naming helpers that several kinds share: name templates, the renaming
// rule for taken targets, file names of local paths, program start failures.
#include <cerrno>

#include "core/io_error.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "send/delivery.hpp"

namespace vb {
namespace {

// Up to the last "."; the whole name when it has none or only a leading one.
std::string_view stem_of(std::string_view name) {
  if (name == "..") return name;
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::optional<std::filesystem::path> file_name_of(const std::filesystem::path& path) {
  // "a/b/" names b, as "a/b" does.
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::filesystem::path name = std::filesystem::path(text).filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string expand_name_template(std::string_view name_template, const std::filesystem::path& file, std::uint64_t n,
                                 std::string_view date) {
  const auto name = file_name_of(file);
  const std::string name_text = name ? path_text(*name) : std::string();
  std::string text = replace_all(name_template, "{name}", stem_of(name_text));
  text = replace_all(text, "{date}", date);
  return replace_all(text, "{n}", std::to_string(n));
}

std::string rename_candidate(std::string_view name, std::uint32_t n) {
  if (n < 2) return std::string(name);
  const auto dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  std::string candidate(has_extension ? name.substr(0, dot) : name);
  candidate.append("_").append(std::to_string(n));
  if (has_extension) candidate.append(name.substr(dot));
  return candidate;
}

Result<std::string> file_name_text(const std::filesystem::path& path) {
  const auto name = file_name_of(path);
  if (!name) return fail("err.dest_file:" + path_text(path));
  return path_text(*name);
}

std::string process_start_error(std::string_view program, const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return "err.dest_unavailable:" + std::string(program);
  return "err.dest_failed:" + std::string(program) + ": " + io_error_text(error);
}

}  // namespace vb
