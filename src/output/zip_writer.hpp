#pragma once
// A minimal in-memory ZIP writer: Deflate entries with a fixed date, so equal
// input always gives equal bytes.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vb {

struct ZipEntry {
  std::string name;
  std::string data;
};

// Each entry deflated at `level`, dated 1980-01-01 00:00:00, in list order.
Result<std::string> write_zip(const std::vector<ZipEntry>& entries, int level);

}  // namespace vb
