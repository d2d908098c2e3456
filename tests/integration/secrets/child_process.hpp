#pragma once
// Runs a program with an environment of its own, so tests reach a private
// bus or none at all without changing this process's environment.
#include <string>
#include <string_view>
#include <vector>

namespace vb::test {

struct ChildResult {
  int exit_code = -1;  // -1 when the child could not run or was killed
  std::string output;  // standard output
};

// This process's environment with the given "NAME=value" entries replacing
// or adding to it.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      std::string_view input = {});

}  // namespace vb::test
