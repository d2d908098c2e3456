#pragma once
#include <string>

#include "core/result.hpp"

namespace vb {

// Everything left in an open file, read to its end (interrupted reads
// retried); the system's text on failure. The descriptor stays open.
Result<std::string> read_to_end(int fd);

}  // namespace vb
