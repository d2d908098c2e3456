#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "core/result.hpp"

namespace vb {

// Starts a program looked up on PATH with the given arguments (argv[0] is the
// program), with this process's standard streams and no shell. Answers its pid.
Result<pid_t> spawn_program(const std::string& program, const std::vector<std::string>& arguments);

// Reaps the child in the background, so a program not waited for leaves no zombie.
void reap_in_background(pid_t pid);

}  // namespace vb
