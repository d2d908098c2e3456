/*
 * Writes the given JSON into a temporary folder, launches the program with that file and a log
 * path, and takes the first line it prints as the base address. Each call of requests() reads the
 * log afresh, one JSON value per line, so a test sees what has been recorded up to then.
 */
#pragma once
// Starts tools/paperless-double with a configuration for one test and stops it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/start_process.hpp"
#include "support/stop_process.hpp"
#include "support/temp_folder.hpp"

class PaperlessDouble {
 public:
  explicit PaperlessDouble(const nlohmann::json& config) {
    // The stream is a temporary and closes at the semicolon, so the file is complete before the
    // program starts.
    std::ofstream(folder_.path / "config.json") << config.dump();
    std::vector<std::string> arguments{PAPERLESS_DOUBLE_PATH, "--config", (folder_.path / "config.json").string(),
                                       "--log", log().string()};
    auto started = vb::testing::start_reading_first_line(std::move(arguments));
    pid_ = started.pid;
    base_ = std::move(started.first_line);
  }
  ~PaperlessDouble() { vb::testing::stop_process(pid_); }
  PaperlessDouble(const PaperlessDouble&) = delete;
  PaperlessDouble& operator=(const PaperlessDouble&) = delete;

  // "http://127.0.0.1:PORT"
  const std::string& base() const { return base_; }
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

 private:
  std::filesystem::path log() const { return folder_.path / "requests.jsonl"; }
  // The destructor body runs before members are destroyed, so the process is stopped before its
  // folder goes.
  vb::testing::TempFolder folder_;
  pid_t pid_ = -1;
  std::string base_;
};
