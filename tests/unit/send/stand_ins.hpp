#pragma once
// Programs for the deliveries to start, made in a test's folder: a shell
// script that ends as told, or the probe (which records its arguments, its
// standard input and its open descriptors) with its settings.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vb::testing {

inline std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// The probe behind a script that sets its log and its failing argument;
// `exec` keeps the probe's view of descriptors and standard input the one
// the delivery gave the script.
inline std::filesystem::path probe(const std::filesystem::path& folder, const std::string& fail_on = "",
                                   int exit_code = 0) {
  return write_script(folder / "probe", "PROBE_LOG='" + (folder / "runs").string() + "' PROBE_FAIL='" + fail_on +
                                            "' PROBE_EXIT=" + std::to_string(exit_code) + " exec '" SEND_PROBE_PATH
                                            "' \"$@\"");
}

struct ProbeRun {
  std::string arguments;  // joined by blanks
  std::string input;      // what standard input was
  std::string descriptors;  // the open ones, e.g. "0,1,2"
};

// The probe's runs so far; waits up to 5 s for `at_least` of them (a program
// not waited for by the delivery runs on its own).
inline std::vector<ProbeRun> probe_runs(const std::filesystem::path& folder, std::size_t at_least = 0) {
  std::vector<ProbeRun> runs;
  for (int attempt = 0; attempt < 250; ++attempt) {
    runs.clear();
    std::ifstream log(folder / "runs");
    for (std::string line; std::getline(log, line);) {
      const auto first = line.find('\t'), second = line.find('\t', first + 1);
      runs.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    if (runs.size() >= at_least) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return runs;
}

}  // namespace vb::testing
