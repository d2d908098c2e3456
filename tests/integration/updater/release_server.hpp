#pragma once
// The release double (tools/release_double) as the self-update tests use it:
// one state folder in the build tree keeps its CA, signing key and port, so
// the command runner built against them (see runner_build.hpp) stays valid
// across test processes. Test processes take turns through a file lock.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/json.hpp"

extern char** environ;

namespace vb::testing {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void write_text(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ReleaseServer {
 public:
  explicit ReleaseServer(fs::path state) : state_(std::move(state)) {
    fs::create_directories(state_);
    lock_ = ::open((state_ / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ::flock(lock_, LOCK_EX);
    // The port of the last run, so the runner built for it stays usable;
    // another free one when something else holds it now.
    const std::string last = read_text(state_ / "last-port");
    if (!last.empty() && start(last)) return;
    start("0");
  }
  ~ReleaseServer() {
    stop();
    ::close(lock_);
  }
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  bool running() const { return pid_ > 0; }
  const fs::path& state() const { return state_; }
  std::string base_url() const { return "https://127.0.0.1:" + port_; }
  std::string public_key() const { return read_text(state_ / "public_key.txt"); }
  fs::path ca_file() const { return state_ / "ca.pem"; }

  // What the double serves from now on (see the double's description), and
  // an empty request log.
  void publish(const nlohmann::json& plan) {
    write_text(state_ / "release.json", plan.dump());
    write_text(state_ / "requests.log", "");
  }
  std::string requests() const { return read_text(state_ / "requests.log"); }

 private:
  bool start(const std::string& port) {
    fs::remove(state_ / "port");
    const std::string program = VELLOBAR_SOURCE_DIR "/tools/release_double/release-double";
    const std::string dir = state_.string();
    const char* argv[] = {program.c_str(), "--dir", dir.c_str(), "--port", port.c_str(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return false;
    }
    // Key and certificate generation on the first run takes a moment.
    for (int i = 0; i < 3000; ++i) {
      if (fs::exists(state_ / "port")) {
        port_ = read_text(state_ / "port");
        write_text(state_ / "last-port", port_);
        return true;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // the port was taken
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  fs::path state_;
  int lock_ = -1;
  pid_t pid_ = -1;
  std::string port_;
};

}  // namespace vb::testing
