#pragma once
// The headless command runner driven line by line: commands in, answers and
// events out, with its page folder inside a temporary folder of the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/stop_process.hpp"

extern char** environ;

class CommandRunner {
 public:
  // `environment` holds NAME=value entries that replace or add to the
  // inherited ones (a private CUPS server, a HOME, a PATH of stand-ins).
  explicit CommandRunner(const std::vector<std::string>& environment = {}) {
    char pattern[] = "/tmp/vb-scan-test-XXXXXX";
    temp_ = ::mkdtemp(pattern);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env_strings{"TMPDIR=" + temp_.string()};
    env_strings.insert(env_strings.end(), environment.begin(), environment.end());
    const auto replaced = [&env_strings](const std::string& entry) {
      for (const std::string& own : env_strings) {
        if (entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!replaced(entry)) env_strings.push_back(entry);
    }
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string program = VELLOBAR_CMD_PATH;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~CommandRunner() {
    close_input();
    vb::testing::stop_process(pid_);
    if (output_ >= 0) ::close(output_);
    std::error_code ignored;
    std::filesystem::remove_all(temp_, ignored);
  }
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Sends one command; its answer carries the 0-based number of the line.
  std::size_t send(const std::string& command, const nlohmann::json& args) {
    return send_line(nlohmann::json{{"cmd", command}, {"args", args}}.dump());
  }
  // A request line exactly as written, for what a JSON value cannot hold.
  std::size_t send_line(std::string line) {
    line += "\n";
    (void)!::write(input_, line.data(), line.size());
    return sent_++;
  }

  // Reads lines until the answer to `id` arrives (events are collected on the
  // way); none when the runner ends or nothing comes for `limit`.
  std::optional<nlohmann::json> answer(std::size_t id, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
        nlohmann::json line = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
        raw_lines.push_back(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
        if (line.contains("event")) events.push_back(line);
        else if (line.value("id", std::size_t(-1)) == id) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Ends the runner at once, as kill -9 or a crash would, and waits until it
  // is gone, so nothing it was doing goes on after this returns.
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid() const { return pid_; }

  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The runner's page folder ("vellobar-<pid>" in its TMPDIR) while it runs.
  std::filesystem::path page_folder() const {
    return temp_ / ("vellobar-" + std::to_string(pid_));
  }

  // The runner's highest resident memory so far, in KiB (VmHWM).
  long peak_memory_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return -1;
  }

  // The folder the runner's TMPDIR points at; removed with the runner.
  const std::filesystem::path& temp_folder() const { return temp_; }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e["event"].get<std::string>());
    return names;
  }

  std::vector<nlohmann::json> events;
  std::vector<std::string> raw_lines;

 private:
  std::filesystem::path temp_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::size_t sent_ = 0;
  std::string buffer_;
};
