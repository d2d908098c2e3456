#pragma once
// Runs a shell command line of a test (a checker such as tiffinfo or qpdf)
// and gives what it printed on standard output.
#include <cstdio>
#include <string>

namespace vb::testing {

inline std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace vb::testing
