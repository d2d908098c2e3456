/*
 * Sets up, runs and observes an Apache server inside one temporary folder. The constructor makes
 * the document folders, password file, certificate and configuration, forks the server and waits
 * for the plain port to accept connections; it returns even if that does not happen, so a test
 * asks running() first. The tests then talk to the http() or https() address and compare what
 * arrived through requests(), which reads the access log. The destructor stops the process before
 * the folder member is destroyed, so the server does not lose its files while it runs.
 */
#pragma once
// A private Apache with mod_dav on two loopback ports (plain and TLS with a
// self-signed certificate) for one test: /dav needs basic authentication,
// /plain has WebDAV switched off. Stopped by its PID at the end.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_command.hpp"
#include "support/stop_process.hpp"
#include "support/temp_folder.hpp"

class ApacheServer {
 public:
  ApacheServer(const std::string& user, const std::string& password) {
    namespace fs = std::filesystem;
    const fs::path d = folder_.path;
    // The server's workers run as www-data and have to pass through this folder to reach the
    // documents, so others need read and search permission.
    fs::permissions(d, fs::perms(0755));
    for (const char* sub : {"root/dav", "root/plain", "lock", "logs"}) fs::create_directories(d / sub);
    plain_port_ = free_port();
    tls_port_ = free_port();
    // This holds an opening quote and the folder but no closing quote; each use appends the rest
    // of the path and closes it, as in '/tmp/x + /users'. The folder, the user and the password
    // must therefore contain no single quote.
    std::string q = d.string();
    q.insert(0, 1, '\'');
    vb::testing::run_command("htpasswd -cb " + q + "/users' '" + user + "' '" + password + "' 2>&1");
    // -nodes leaves the key without a passphrase, which Apache would otherwise ask for at start.
    // The address is also given as a subject alternative name, since that is where clients look
    // for an IP address when they verify the host.
    vb::testing::run_command("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout " + q + "/key.pem' -out " + q + "/cert.pem' 2>&1");
    // Uploads and the lock database are written by the www-data workers, so these two folders must
    // belong to that user.
    vb::testing::run_command("chown -R www-data:www-data " + q + "/root' " + q + "/lock' 2>&1");
    const std::string modules = "/usr/lib/apache2/modules/";
    std::ofstream conf(d / "httpd.conf");
    conf << "ServerRoot " << d.string() << "\nServerName 127.0.0.1\nPidFile " << (d / "logs/httpd.pid").string()
         << "\nErrorLog " << (d / "logs/error.log").string() << "\n";
    // Each name serves twice: "dav" becomes "LoadModule dav_module
    // /usr/lib/apache2/modules/mod_dav.so".
    for (const char* m : {"mpm_event", "authz_core", "authn_core", "authn_file", "authz_user", "auth_basic", "dav",
                          "dav_fs", "socache_shmcb", "ssl"}) {
      conf << "LoadModule " << m << "_module " << modules << "mod_" << m << ".so\n";
    }
    // The log format starts with the request's begin time in microseconds and a blank. requests()
    // splits at that first blank, so the time must stay the first field. A request without an
    // Authorization header ends in "-".
    conf << "User www-data\nGroup www-data\nListen 127.0.0.1:" << plain_port_ << "\nListen 127.0.0.1:" << tls_port_
         << "\nDocumentRoot " << (d / "root").string() << "\nDAVLockDB " << (d / "lock/davlock").string()
         << "\nLogFormat \"%{begin:usec}t %>s %r %{Authorization}i\" raw\nCustomLog " << log_path().string() << " raw\n"
         << "<VirtualHost 127.0.0.1:" << tls_port_ << ">\n  SSLEngine on\n  SSLCertificateFile "
         << (d / "cert.pem").string() << "\n  SSLCertificateKeyFile " << (d / "key.pem").string()
         << "\n</VirtualHost>\n"
         << "<Directory " << (d / "root/dav").string()
         << ">\n  Dav On\n  AuthType Basic\n  AuthName dav\n  AuthUserFile " << (d / "users").string()
         << "\n  Require valid-user\n</Directory>\n"
         << "<Directory " << (d / "root/plain").string() << ">\n  Dav Off\n  Require all granted\n</Directory>\n";
    // The buffered configuration must be on disk before the fork, or the server could read an
    // incomplete file.
    conf.close();
    pid_ = ::fork();
    // FOREGROUND keeps Apache from detaching, so pid_ stays the PID of the server to stop. If exec
    // fails, _exit ends the child without running the test program's exit handlers.
    if (pid_ == 0) {
      const std::string conf_path = (d / "httpd.conf").string();
      ::execl("/usr/sbin/apache2", "apache2", "-f", conf_path.c_str(), "-DFOREGROUND", nullptr);
      ::_exit(127);
    }
    // Up to 100 tries with 50 ms between them, about 5 seconds.
    for (int i = 0; i < 100 && !listening(plain_port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~ApacheServer() { vb::testing::stop_process(pid_); }
  ApacheServer(const ApacheServer&) = delete;
  ApacheServer& operator=(const ApacheServer&) = delete;

  bool running() const { return listening(plain_port_); }
  std::string http() const { return "http://127.0.0.1:" + std::to_string(plain_port_); }
  std::string https() const { return "https://127.0.0.1:" + std::to_string(tls_port_); }
  std::filesystem::path root() const { return folder_.path / "root"; }
  // "STATUS METHOD TARGET HTTP/1.1 AUTHORIZATION" per request, in the order
  // the requests began. Apache writes a line only after its answer went out,
  // and its workers write independently, so the log is read until it stops
  // growing and sorted by the start time each line carries.
  std::vector<std::string> requests() const {
    std::vector<std::pair<long long, std::string>> timed;
    // SIZE_MAX cannot equal the first count, so at least two reads take place and two in a row
    // must agree. With 40 attempts the wait ends after about 2 seconds. A missing or empty log
    // counts 0 twice and gives an empty list.
    for (std::size_t before = SIZE_MAX, attempt = 0; attempt < 40; ++attempt) {
      timed.clear();
      std::ifstream in(log_path());
      for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        // "1500 201 PUT /dav/a HTTP/1.1 -" becomes the time 1500 and the text from "201" on, so
        // callers do not see the time.
        timed.emplace_back(std::atoll(line.substr(0, blank).c_str()), line.substr(blank + 1));
      }
      if (timed.size() == before) break;
      before = timed.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Requests with the same start time keep the order in which the log has them.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (auto& [start, line] : timed) lines.push_back(std::move(line));
    return lines;
  }

 private:
  std::filesystem::path log_path() const { return folder_.path / "logs/access.log"; }
  // The port field stays 0, which lets the kernel pick an unused port at bind; getsockname then
  // writes the chosen number into the same structure. The socket is closed again so that Apache
  // can bind the port itself.
  static int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
  }
  // A completed TCP connection is the whole test; no request is sent, so it says nothing about
  // whether the server answers properly.
  static bool listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return up;
  }

  vb::testing::TempFolder folder_;
  int plain_port_ = 0;
  int tls_port_ = 0;
  pid_t pid_ = -1;
};
