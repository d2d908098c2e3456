#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// The whole ".json" file as UTF-8 text, a byte-order mark kept; "err.import"
// for another name (nothing is read), else the system's text. Only a regular
// file of at most max_text_file_bytes is read (see read_file).
Result<std::string> read_text_file(std::string_view path);

}  // namespace vb
