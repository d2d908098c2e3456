#pragma once
// The Avahi daemon and its publishers as a test starts them inside the
// network namespace that run_in_netns.sh made, each stopped at the end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"

extern char** environ;

namespace vb::testing {

// A program whose standard output and error go to one file, ended with
// SIGTERM when the object goes.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> arguments, const std::filesystem::path& output) : output_(output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::string output() const {
    std::ifstream in(output_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Waits until the output holds the text, or the time is up.
  bool wait_for_output(std::string_view text, std::chrono::seconds limit = std::chrono::seconds(15)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (output().find(text) != std::string::npos) return true;
      int status = 0;
      if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != 0) return output().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
};

// avahi-daemon on the loopback interface only, with its own configuration,
// running as root without a chroot (the namespace is the confinement).
class AvahiDaemon {
 public:
  AvahiDaemon() {
    std::ofstream(folder_.path / "avahi-daemon.conf") << "[server]\n"
                                                         "host-name=vellobar-test\n"
                                                         "use-ipv4=yes\n"
                                                         "use-ipv6=no\n"
                                                         "allow-interfaces=lo\n"
                                                         "enable-dbus=yes\n"
                                                         "[wide-area]\n"
                                                         "enable-wide-area=no\n"
                                                         "[publish]\n"
                                                         "publish-hinfo=no\n"
                                                         "publish-workstation=no\n";
    process_.emplace(std::vector<std::string>{"avahi-daemon", "-f", (folder_.path / "avahi-daemon.conf").string(),
                                              "--no-drop-root", "--no-chroot", "--no-rlimits"},
                     folder_.path / "avahi-daemon.log");
    ready_ = process_->wait_for_output("Server startup complete");
  }

  bool ready() const { return ready_; }
  std::string log() const { return process_->output(); }
  const std::filesystem::path& folder() const { return folder_.path; }

 private:
  TempFolder folder_;
  std::optional<ChildProcess> process_;
  bool ready_ = false;
};

// One avahi-publish process: a service (-s) or an address record (-a).
class AvahiPublish {
 public:
  AvahiPublish(const AvahiDaemon& daemon, std::vector<std::string> arguments) {
    static int count = 0;
    arguments.insert(arguments.begin(), "avahi-publish");
    process_.emplace(std::move(arguments), daemon.folder() / ("publish-" + std::to_string(++count) + ".log"));
    established_ = process_->wait_for_output("Established");
  }

  bool established() const { return established_; }
  std::string log() const { return process_->output(); }

 private:
  std::optional<ChildProcess> process_;
  bool established_ = false;
};

}  // namespace vb::testing
