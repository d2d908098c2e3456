#pragma once
// Starts escl-sim on 127.0.0.1 for one test and stops it at the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/start_process.hpp"
#include "support/stop_process.hpp"

class EsclSim {
 public:
  explicit EsclSim(std::vector<std::string> arguments) {
    char pattern[] = "/tmp/vb-escl-sim-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    log_ = folder_ / "requests.jsonl";
    arguments.insert(arguments.begin(), {ESCL_SIM_PATH, "--log", log_.string()});
    // The first line is the base URL; it comes once the port is bound.
    auto started = vb::testing::start_reading_first_line(std::move(arguments));
    pid_ = started.pid;
    base_ = std::move(started.first_line);
  }
  ~EsclSim() {
    vb::testing::stop_process(pid_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  EsclSim(const EsclSim&) = delete;
  EsclSim& operator=(const EsclSim&) = delete;

  // "http://127.0.0.1:PORT/eSCL", empty when the simulator did not start.
  const std::string& base() const { return base_; }
  std::string port() const {
    const auto colon = base_.rfind(':');
    return base_.substr(colon + 1, base_.find('/', colon) - colon - 1);
  }
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::string base_;
};
