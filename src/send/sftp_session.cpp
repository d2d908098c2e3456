#include "send/sftp_session.hpp"

#include <poll.h>

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <openssl/sha.h>

#include <array>
#include <optional>

#include "core/base64.hpp"
#include "core/white_space.hpp"
#include "core/http_errors.hpp"
#include "send/private_key.hpp"

namespace vb {
namespace {

// A fixed order of host-key types. Left to itself libssh puts the types it
// finds in the user's known_hosts first, so the same server could show a
// different key (and fingerprint) from one account to the next.
constexpr const char* host_key_types =
    "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256";

// The status codes of SFTP version 3, and three that libssh reports of its
// own (a MKDIR of an existing folder gives 11).
constexpr std::array<std::string_view, 12> status_texts{
    "Ok",          "Eof",           "No such file",         "Permission denied",
    "Failure",     "Bad message",   "No connection",        "Connection lost",
    "Operation unsupported", "Invalid handle", "No such path", "File already exists"};

struct SessionDeleter {
  void operator()(ssh_session session) const { ssh_free(session); }
};
using Session = std::unique_ptr<ssh_session_struct, SessionDeleter>;

struct PublicKeyDeleter {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};

std::string ssh_failure(ssh_session session) { return classify_error_text(ssh_get_error(session)); }

// Options of a fresh session. Nothing comes from the user's SSH
// configuration or known_hosts: the destination's settings are the whole
// truth, and libssh writes no log (a log could hold what we send).
Status configure(ssh_session session, const Sftp& settings) {
  const unsigned int port = settings.port == 0 ? 22 : settings.port;
  const int no_log = SSH_LOG_NOLOG;
  const bool no = false;
  const bool options_set = ssh_options_set(session, SSH_OPTIONS_HOST, settings.host.c_str()) == SSH_OK &&
                           ssh_options_set(session, SSH_OPTIONS_PORT, &port) == SSH_OK &&
                           ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &no_log) == SSH_OK &&
                           ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no) == SSH_OK &&
                           ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == SSH_OK &&
                           ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
                           ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, host_key_types) == SSH_OK;
  if (!options_set) return fail(ssh_failure(session));
  return {};
}

// Connects without blocking, so one deadline covers the TCP connection, the
// version exchange and the key exchange.
Status connect_before(ssh_session session, std::chrono::steady_clock::time_point deadline) {
  ssh_set_blocking(session, 0);
  for (;;) {
    const int rc = ssh_connect(session);
    if (rc == SSH_OK) break;
    if (rc != SSH_AGAIN) return fail(ssh_failure(session));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return fail("err.dest_unreachable:timeout");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // A short wait even when data is there: libssh may need another turn
    // for what it has already read.
    pollfd wait{ssh_get_fd(session), POLLIN, 0};
    ::poll(&wait, wait.fd >= 0 ? 1 : 0, int(std::min<std::int64_t>(left.count(), 50)));
  }
  ssh_set_blocking(session, 1);
  return {};
}

Result<std::string> server_fingerprint(ssh_session session) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return fail(ssh_failure(session));
  const std::unique_ptr<ssh_key_struct, PublicKeyDeleter> owned(key);
  char* encoded = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &encoded) != SSH_OK) return fail(ssh_failure(session));
  const auto blob = base64_decode(encoded);
  ssh_string_free_char(encoded);
  if (!blob) return fail("err.dest_unreachable:the server key cannot be read");
  return key_fingerprint(*blob);
}

// The server's key is taken only with exactly the confirmed fingerprint:
// byte for byte, no trimming, no case folding.
Status check_server_key(ssh_session session, const std::string& host_key) {
  const std::string seen = VB_TRY(server_fingerprint(session));
  if (host_key.empty()) return fail("err.dest_hostkey_unknown:" + seen);
  if (host_key != seen) return fail("err.dest_hostkey_mismatch:" + seen);
  return {};
}

Status authentication_result(ssh_session session, int rc) {
  if (rc == SSH_AUTH_SUCCESS) return {};
  // Partly accepted asks for a second method, which the destination lacks.
  if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) return fail("err.dest_auth");
  return fail(ssh_failure(session));
}

// One method only: the key when a key file is set, else the password.
Status authenticate(ssh_session session, const Sftp& settings, const SecretPlaces& secrets_dir) {
  if (ssh_options_set(session, SSH_OPTIONS_USER, settings.user.c_str()) != SSH_OK) return fail(ssh_failure(session));
  if (!settings.key_path.empty()) {
    std::optional<std::string> passphrase;
    if (!settings.key_passphrase_secret.empty()) passphrase = VB_TRY(secret_get(secrets_dir, settings.key_passphrase_secret));
    const PrivateKey key = VB_TRY(load_private_key(settings.key_path, passphrase));
    return authentication_result(session, ssh_userauth_publickey(session, nullptr, key.get()));
  }
  const std::string secret = VB_TRY(require_field(settings.password_secret, "password_secret"));
  const std::string password = VB_TRY(secret_get(secrets_dir, secret));
  return authentication_result(session, ssh_userauth_password(session, nullptr, password.c_str()));
}

}  // namespace

SftpConnection::SftpConnection(ssh_session_struct* ssh, sftp_session_struct* sftp) : ssh_(ssh), sftp_(sftp) {}

SftpConnection::SftpConnection(SftpConnection&& other) noexcept : ssh_(other.ssh_), sftp_(other.sftp_) {
  other.ssh_ = nullptr;
  other.sftp_ = nullptr;
}

SftpConnection::~SftpConnection() {
  if (sftp_ != nullptr) sftp_free(sftp_);
  if (ssh_ != nullptr) ssh_free(ssh_);
}

void SftpConnection::close() {
  if (sftp_ != nullptr) sftp_free(sftp_);
  sftp_ = nullptr;
  if (ssh_ == nullptr) return;
  // libssh writes to its socket only once a poll has found it writable
  // since the last write, and ssh_disconnect closes the socket right after
  // queueing its message: without one poll first the message is dropped.
  if (ssh_event event = ssh_event_new(); event != nullptr) {
    if (ssh_event_add_session(event, ssh_) == SSH_OK) {
      ssh_event_dopoll(event, 0);
      ssh_event_remove_session(event, ssh_);
    }
    ssh_event_free(event);
  }
  // By application (11). libssh 0.10 sends the description "Bye Bye" (an
  // empty one set through ssh_session_set_disconnect_message is replaced by
  // it) and an empty language tag; neither can be chosen.
  ssh_disconnect(ssh_);
}

std::string key_fingerprint(std::string_view public_key_blob) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  ::SHA256(reinterpret_cast<const unsigned char*>(public_key_blob.data()), public_key_blob.size(), digest);
  std::string text = base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  while (text.ends_with('=')) text.pop_back();
  return "SHA256:" + text;
}

Result<std::string> require_field(std::string_view value, std::string_view field) {
  if (trim_white_space(value).empty()) return fail("err.dest_config:" + std::string(field));
  return std::string(value);
}

std::string sftp_error_text(ssh_session_struct* ssh, sftp_session_struct* sftp) {
  const std::string message = ssh_get_error(ssh);
  constexpr std::string_view server_prefix = "SFTP server: ";
  if (message.starts_with(server_prefix)) {
    const int status = sftp_get_error(sftp);
    const std::string status_text = status >= 0 && std::size_t(status) < status_texts.size()
                                        ? std::string(status_texts[status])
                                        : "Status " + std::to_string(status);
    return status_text + ": " + message.substr(server_prefix.size());
  }
  return "I/O: " + message;
}

Result<SftpConnection> sftp_connect(const Sftp& settings, const SecretPlaces& secrets_dir, const SftpLimits& limits) {
  VB_TRY(require_field(settings.host, "host"));
  const auto deadline = std::chrono::steady_clock::now() + limits.connect;
  Session session(ssh_new());
  if (!session) return fail("err.dest_failed:ssh session");
  VB_TRY(configure(session.get(), settings));
  VB_TRY(connect_before(session.get(), deadline));
  // Before any login: nothing of the user's goes to an unconfirmed server.
  VB_TRY(check_server_key(session.get(), settings.host_key));
  const long inactivity = long(limits.inactivity.count());
  ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &inactivity);
  VB_TRY(require_field(settings.user, "user"));
  VB_TRY(authenticate(session.get(), settings, secrets_dir));
  // Opens the session channel and asks for the "sftp" subsystem.
  sftp_session sftp = sftp_new(session.get());
  if (sftp == nullptr) return fail(ssh_failure(session.get()));
  SftpConnection connection(session.release(), sftp);
  if (sftp_init(sftp) != SSH_OK) return fail("err.dest_rejected:" + sftp_error_text(connection.ssh(), sftp));
  return connection;
}

Result<std::string> sftp_test(const Sftp& settings, const SecretPlaces& secrets_dir, const SftpLimits& limits) {
  SftpConnection connection = VB_TRY(sftp_connect(settings, secrets_dir, limits));
  connection.close();
  return settings.host_key;
}

Result<std::string> sftp_test_thread(const Sftp& settings, const SecretPlaces& secrets_dir, const SftpLimits& limits) {
  return run_sftp_job<std::string>([&] { return sftp_test(settings, secrets_dir, limits); });
}

}  // namespace vb
