#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// Accepts a path whose file name ends in ".json" in any letter case, else
// "err.import". Guards the import and export of profile files.
Status json_path_check(std::string_view path);

// The whole ".json" file as UTF-8 text, a byte-order mark kept; "err.import"
// for another name (nothing is read), else the system's text.
Result<std::string> read_text_file(std::string_view path);

}  // namespace vb
