#pragma once
#include <string>

#include "core/result.hpp"

namespace vb {

// Everything left to read from an open descriptor (which stays open); a
// failure is the system's text.
Result<std::string> read_all(int fd);

}  // namespace vb
