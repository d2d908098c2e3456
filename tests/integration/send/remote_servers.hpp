/*
 * Gives tests short-lived servers on 127.0.0.1. The two that run a program take a free port, write
 * their files into a Folder, spawn the program and connect to the port until it answers. A start
 * that fails there shows as ready() being false, so check that first. SilentListener needs no
 * program: it is a listening socket held by the test itself.
 */
#pragma once
// The servers of the SFTP and SMTP delivery tests, each in a folder of its
// own on a loopback port: OpenSSH's sshd with internal-sftp and host keys
// made here, aiosmtpd with a self-signed certificate, and a listener that
// accepts and never answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.hpp"
#include "support/stop_process.hpp"

// POSIX leaves this declaration to the program; spawn() passes it on so that children inherit the
// test's environment.
extern char** environ;

namespace remote {

// A file that cannot be opened reads as an empty string, so a log may be asked for before it
// exists.
inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A port nobody listens on at the moment of asking.
inline std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which makes bind() pick an unused one; getsockname() then reads back
  // which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Connects and hangs up without sending a byte, so the server sees each probe as a connection of
// its own.
inline bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Starts a program with its output in `log`; -1 when it cannot start.
inline pid_t spawn(std::vector<std::string> arguments, const std::filesystem::path& log) {
  // The pointers lead into `arguments`, which is taken by value and outlives the posix_spawn call.
  // The list must end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order added: descriptor 1 must already be the log when 2 is copied from
  // it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument must be a path to the program. It
  // returns an error number instead of setting errno.
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Tries 100 times with 50 ms between, so it gives up after about five seconds.
inline bool wait_for_port(std::uint16_t port) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (accepts(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Folder {
  std::filesystem::path path;
  explicit Folder(const char* prefix) {
    // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change:
    // "vb-sshd" could become "/tmp/vb-sshd-a1B2c3". It creates the folder for its owner only; the
    // chmod then lets other accounts read and enter it.
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    path = ::mkdtemp(pattern.data());
    ::chmod(path.c_str(), 0755);
  }
  ~Folder() {
    // With an error_code, remove_all reports failure without throwing a filesystem error out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The account the tests run as, which is also the one they log in with. A user id without a passwd
// entry falls back to "root".
inline std::string user_name() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_name : "root";
}

// sshd -D with its own configuration; SFTP only, rooted at root().
class SshServer {
 public:
  SshServer() : port_(free_port()) {
    const std::string d = folder_.path.string();
    std::filesystem::create_directories(folder_.path / "root");
    // The empty passphrase lets sshd load the key unattended. ssh-keygen also writes the .pub file
    // that fingerprint() reads.
    vb::testing::run_command("ssh-keygen -q -t ed25519 -N '' -f " + d + "/host_ed25519");
    // Starts out empty. sshd reads this file at each login, so client_key() can add keys while the
    // server runs.
    std::ofstream(folder_.path / "authorized_keys");
    // StrictModes is off because sshd would otherwise reject an authorized_keys file below the
    // world-writable /tmp. The -d option sets the starting folder, so relative paths land in
    // root(); it does not confine the session, and absolute paths still work. VERBOSE logs the
    // single steps of a login, which tests count.
    std::ofstream(folder_.path / "sshd_config")
        << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << d << "/host_ed25519\nPidFile " << d
        << "/sshd.pid\nUsePAM no\nStrictModes no\nPermitRootLogin yes\nAuthorizedKeysFile " << d
        << "/authorized_keys\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
        << "Subsystem sftp internal-sftp\nForceCommand internal-sftp -d " << d
        << "/root\nLogLevel VERBOSE\nMaxStartups 100\n";
    // sshd will not start without its privilege separation folder, which Debian's build expects
    // here.
    std::filesystem::create_directories("/run/sshd");
    // -D keeps sshd in the foreground, so this pid stays the server's and the destructor can stop
    // it.
    pid_ = spawn({"/usr/sbin/sshd", "-D", "-f", d + "/sshd_config", "-E", d + "/sshd.log"}, folder_.path / "out.log");
    ready_ = pid_ > 0 && wait_for_port(port_);
  }
  ~SshServer() { vb::testing::stop_process(pid_); }

  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }
  std::filesystem::path root() const { return folder_.path / "root"; }
  std::string log() const { return read_text(folder_.path / "sshd.log"); }
  // What ssh-keygen -l says of the host key: the fingerprint to confirm.
  std::string fingerprint() const {
    const std::string line = vb::testing::run_command("ssh-keygen -lf " + (folder_.path / "host_ed25519.pub").string());
    // Takes the second field. In "256 SHA256:abc me (ED25519)" it starts at 4 and the next space
    // is at 14, which leaves the ten characters "SHA256:abc".
    const auto start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
  }
  // A client key pair made by ssh-keygen; its public half is authorised.
  std::filesystem::path client_key(const std::string& type, const std::string& passphrase = "") {
    // A locked and an unlocked key of one type get different names and can exist side by side. Ask
    // for each combination once per server, as ssh-keygen prompts before it overwrites a file.
    const std::filesystem::path key = folder_.path / ("client_" + type + (passphrase.empty() ? "" : "_locked"));
    vb::testing::run_command("ssh-keygen -q -t " + type + " -N '" + passphrase + "' -f " + key.string());
    std::ofstream(folder_.path / "authorized_keys", std::ios::app) << read_text(key.string() + ".pub");
    return key;
  }

 private:
  Folder folder_{"vb-sshd"};
  std::uint16_t port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// aiosmtpd in one of its three modes, with a self-signed certificate;
// `switches` as smtp_server.py takes them ("refuse-noop").
class SmtpServer {
 public:
  explicit SmtpServer(const std::string& mode, const std::vector<std::string>& switches = {}) : port_(free_port()) {
    const std::string d = folder_.path.string();
    std::filesystem::create_directories(folder_.path / "mail");
    // -nodes leaves the private key unencrypted, so the server can load it without a prompt.
    vb::testing::run_command("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + d +
                             "/key.pem -out " + d + "/cert.pem 2>/dev/null");
    std::vector<std::string> arguments{"/usr/bin/python3",
                                       std::string(VELLOBAR_SOURCE_DIR) + "/tests/integration/send/smtp_server.py",
                                       std::to_string(port_), mode, d + "/cert.pem", d + "/key.pem", d + "/mail"};
    // The switches come after the five positional arguments.
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    pid_ = spawn(std::move(arguments), folder_.path / "server.log");
    ready_ = pid_ > 0 && wait_for_port(port_);
  }
  ~SmtpServer() { vb::testing::stop_process(pid_); }

  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }
  std::string log() const { return read_text(folder_.path / "server.log"); }
  // The n-th message received (1-based) and its envelope.
  std::string message(int n) const { return read_text(folder_.path / "mail" / (std::to_string(n) + ".eml")); }
  std::string envelope(int n) const { return read_text(folder_.path / "mail" / (std::to_string(n) + ".env")); }
  // message() returns empty text for a missing file too, so use this to tell "not there" from
  // "empty".
  bool received(int n) const { return std::filesystem::exists(folder_.path / "mail" / (std::to_string(n) + ".eml")); }

 private:
  Folder folder_{"vb-smtpd"};
  std::uint16_t port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Accepts connections (the kernel completes them) and never says a word.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left for bind() to choose. Unlike in free_port(), the socket stays open, so the
    // port remains taken for the object's lifetime.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace remote
