#pragma once
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace vb {

// The whole file as bytes, unchecked; the system's text on failure.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace vb
