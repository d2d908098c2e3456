#pragma once
#include <cstddef>
#include <limits>
#include <string>

#include "core/result.hpp"

namespace vb {

// Everything left to read from an open descriptor (which stays open); a
// failure is the system's text. More than `max_bytes` fails with `too_large`.
Result<std::string> read_all(int fd, std::size_t max_bytes = std::numeric_limits<std::size_t>::max(),
                             const std::string& too_large = {});

}  // namespace vb
