#include "send/program_delivery.hpp"

#include <algorithm>

#include "core/io_error.hpp"
#include "core/text.hpp"
#include "core/white_space.hpp"
#include "platform/known_folders.hpp"
#include "platform/spawn.hpp"

namespace vb {
namespace {

constexpr std::string_view file_placeholder = "{file}";
constexpr std::string_view files_placeholder = "{files}";

std::string ending_error(const std::string& program, const ProgramEnding& ending) {
  return "err.dest_failed:" + program + (ending.signalled ? ": signal " : ": exit ") + std::to_string(ending.code);
}

Status run_program(const Program& settings, const std::vector<std::string>& arguments) {
  const auto started = start_program(settings.path, arguments);
  if (!started) return fail(process_start_error(settings.path, started.error()));
  if (!settings.wait) {
    reap_in_background(*started);
    return {};
  }
  const auto ending = wait_for_program(*started);
  if (!ending) return fail("err.dest_failed:" + settings.path + ": " + io_error_text(ending.error()));
  if (!ending->succeeded()) return fail(ending_error(settings.path, *ending));
  return {};
}

}  // namespace

std::string substitute_file_placeholder(std::string_view argument_template, std::string_view path) {
  return replace_all(argument_template, file_placeholder, path);
}

std::vector<std::vector<std::string>> program_runs(const std::vector<std::string>& templates,
                                                   const std::vector<std::string>& paths) {
  const bool per_file = std::ranges::any_of(
      templates, [](const std::string& argument) { return argument.find(file_placeholder) != std::string::npos; });
  std::vector<std::vector<std::string>> runs;
  if (per_file) {
    for (const std::string& path : paths) {
      std::vector<std::string>& run = runs.emplace_back();
      for (const std::string& argument : templates) run.push_back(substitute_file_placeholder(argument, path));
    }
    return runs;
  }
  std::vector<std::string>& run = runs.emplace_back();
  bool placed = false;
  for (const std::string& argument : templates) {
    if (argument == files_placeholder) {
      run.insert(run.end(), paths.begin(), paths.end());
      placed = true;
    } else {
      run.push_back(argument);
    }
  }
  if (!placed) run.insert(run.end(), paths.begin(), paths.end());
  return runs;
}

Delivered deliver_to_program(const Program& settings, const std::vector<std::filesystem::path>& files) {
  if (trim_white_space(settings.path).empty()) return fail("err.dest_config:path");
  for (const std::vector<std::string>& run : program_runs(settings.args, program_argument_paths(files))) {
    VB_TRY(run_program(settings, run));
  }
  return delivered_items(files, settings.path);
}

}  // namespace vb
