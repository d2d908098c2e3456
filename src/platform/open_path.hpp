#pragma once
#include <string_view>

#include "core/result.hpp"

namespace vb {

// Shows a folder or file in the desktop's file manager. Starts xdg-open with
// the path as one file:// URI (so no path can be taken for an option), never
// through a shell, and does not wait for it. Fails only when it cannot start.
Status open_in_explorer(std::string_view path);

}  // namespace vb
