/*
 * Chains the name check, the size-limited read and the UTF-8 check, with the name first so that a
 * refused path is never opened.
 */
#include "core/read_text_file.hpp"

#include <filesystem>
#include <string>

#include "core/json_path.hpp"
#include "core/read_file.hpp"
#include "core/text.hpp"

namespace vb {

Result<std::string> read_text_file(std::string_view path) {
  VB_TRY(json_path_check(path));
  std::string text = VB_TRY(read_file(std::filesystem::path(path), max_text_file_bytes));
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace vb
