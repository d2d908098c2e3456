#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "send/delivery.hpp"

namespace vb {

// The argument lists of the program's runs. With "{file}" anywhere in a
// template: one run per file, "{file}" replaced by its path. Otherwise one
// run, each template that is exactly "{files}" replaced by all paths, or all
// paths appended when none is.
std::vector<std::vector<std::string>> program_runs(const std::vector<std::string>& templates,
                                                   const std::vector<std::string>& paths);

// The template with every "{file}" replaced by `path`.
std::string substitute_file_placeholder(std::string_view argument_template, std::string_view path);

// Starts the program once per run, in order; with `wait`, each run must end
// with exit code 0 before the next starts. The items name the program path
// as configured.
Delivered deliver_to_program(const Program& settings, const std::vector<std::filesystem::path>& files);

}  // namespace vb
