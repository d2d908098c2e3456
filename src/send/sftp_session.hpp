#pragma once
// SFTP sessions of the SFTP destination: connect under a deadline, trust the
// server only by the fingerprint the user confirmed (before anything of the
// user's is sent), log in with a key file or a password, start SFTP.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/result.hpp"
#include "secrets/secret_store.hpp"
#include "settings/destination.hpp"

// libssh's handle types, without its headers.
struct ssh_session_struct;
struct sftp_session_struct;

namespace vb {

struct SftpLimits {
  // TCP connection, version exchange and key exchange together.
  std::chrono::milliseconds connect{15'000};
  // The longest silence of the server once connected.
  std::chrono::seconds inactivity{60};
};

// A ready session: the SSH connection and SFTP on it. Dropping it closes the
// connection without a disconnect message; `close` says goodbye first.
class SftpConnection {
 public:
  SftpConnection(ssh_session_struct* ssh, sftp_session_struct* sftp);
  ~SftpConnection();
  SftpConnection(SftpConnection&& other) noexcept;
  SftpConnection& operator=(SftpConnection&&) = delete;

  ssh_session_struct* ssh() const { return ssh_; }
  sftp_session_struct* sftp() const { return sftp_; }
  // Ends SFTP and disconnects by application (reason 11); failures of both
  // are of no interest once the work is done.
  void close();

 private:
  ssh_session_struct* ssh_;
  sftp_session_struct* sftp_;
};

// "SHA256:" and the unpadded Base64 of the SHA-256 of the key's wire form,
// as ssh-keygen -l shows it.
std::string key_fingerprint(std::string_view public_key_blob);

// The value unchanged, or "err.dest_config:<field>" when it is blank.
Result<std::string> require_field(std::string_view value, std::string_view field);

Result<SftpConnection> sftp_connect(const Sftp& settings, const SecretPlaces& secrets_dir, const SftpLimits& limits = {});

// The destination test of the kind: the stored `host_key` when connecting,
// the key check, the login and SFTP all passed, else the error string a
// delivery would report. sftp_test_thread runs it on a worker thread of its
// own; the destination test calls that one.
Result<std::string> sftp_test(const Sftp& settings, const SecretPlaces& secrets_dir, const SftpLimits& limits = {});
Result<std::string> sftp_test_thread(const Sftp& settings, const SecretPlaces& secrets_dir, const SftpLimits& limits = {});

// Runs `job` on a thread of its own and waits for it: libssh's session is
// owned by that thread alone. An exception escaping the job gives
// "err.dest_failed:panic".
template <class T>
Result<T> run_sftp_job(const std::function<Result<T>()>& job) {
  Result<T> result = fail("err.dest_failed:panic");
  try {
    std::thread worker([&result, &job] {
      try {
        result = job();
      } catch (...) {
        result = fail("err.dest_failed:panic");
      }
    });
    worker.join();
  } catch (const std::system_error& error) {
    return fail(std::string("err.dest_failed:") + error.what());
  }
  return result;
}

// The text of the last failed SFTP request: "<status>: <server message>"
// for a status reply ("No such file: No such file"), "I/O: <text>" for a
// failure of the connection.
std::string sftp_error_text(ssh_session_struct* ssh, sftp_session_struct* sftp);

}  // namespace vb
