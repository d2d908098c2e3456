#pragma once
#include <string_view>

#include "core/result.hpp"

namespace vb {

// Accepts a path whose file name ends in ".json" in any letter case, else
// "err.import". Guards the import and export of profile files.
Status json_path_check(std::string_view path);

}  // namespace vb
