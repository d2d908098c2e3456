#pragma once
// Starts tools/paperless-double with a configuration for one test and stops it.
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/stop_process.hpp"
#include "support/temp_folder.hpp"

extern char** environ;

class PaperlessDouble {
 public:
  explicit PaperlessDouble(const nlohmann::json& config) {
    std::ofstream(folder_.path / "config.json") << config.dump();
    std::vector<std::string> arguments{PAPERLESS_DOUBLE_PATH, "--config", (folder_.path / "config.json").string(),
                                       "--log", log().string()};
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, PAPERLESS_DOUBLE_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') base_ += c;
    ::close(out[0]);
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
  vb::testing::TempFolder folder_;
  pid_t pid_ = -1;
  std::string base_;
};
