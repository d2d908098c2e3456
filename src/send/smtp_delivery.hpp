#pragma once
// The SMTP destination: one message with every file of the save run, sent
// through the configured server, and the connection test of the destination
// editor.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "secrets/secret_store.hpp"
#include "send/delivery.hpp"
#include "settings/destination.hpp"

namespace vb {

// How one SMTP session is made. The TLS parameters of the destination
// (server name = `host`, the system's trusted roots unless `insecure`) are
// part of it: curl checks them when it connects.
struct SmtpTransport {
  std::string url;         // smtp://host:port for "starttls" and "none", smtps:// for "tls"
  bool starttls = false;   // STARTTLS must succeed before anything else is sent
  bool insecure = false;   // any server certificate is accepted
  std::optional<std::pair<std::string, std::string>> credentials;  // user, password
  // Connecting (up to and including the login), and the longest silence of
  // the server afterwards.
  std::chrono::seconds timeout{30};
};

// One reply of the server: its code and its text, the lines of a
// multi-line reply joined by a blank.
struct SmtpReply {
  int code = 0;
  std::string text;
};

// The replies in what the server sent, in order: "250-a" "250 b" is one
// reply 250 with the text "a b". Lines without a code are skipped.
std::vector<SmtpReply> smtp_replies(std::string_view received);

// A failed session, as the error mapping needs it.
struct SmtpFailure {
  std::optional<SmtpReply> reply;  // the error reply (4xx, 5xx) that ended it
  bool timeout = false;
  std::string message;  // the client's own text and its cause
};

Result<SmtpTransport> smtp_transport(const Smtp& settings, const SecretPlaces& secrets_dir);

// "err.dest_auth" for 530, 534 and 535; any other error reply
// "err.dest_rejected:permanent error (550): <text>" (or "transient error");
// a time-out "err.dest_unreachable:timeout"; the rest classified by text.
std::string smtp_error(const SmtpFailure& failure);

// One session sending `message` (its wire form) from `sender` to every one of
// `recipients` (bare addresses).
std::optional<SmtpFailure> smtp_send(const SmtpTransport& transport, const std::string& sender,
                                     const std::vector<std::string>& recipients, const std::string& message);

// Connect, secure, log in and NOOP, sending no mail. What the server answers
// to the NOOP itself is no failure.
std::optional<SmtpFailure> smtp_connection_test(const SmtpTransport& transport);

Delivered deliver_to_smtp(const Smtp& settings, const std::vector<std::filesystem::path>& files,
                          const DeliveryContext& context);

// The destination test of the kind: "" when the server took the connection,
// the TLS and the login, else the error string a delivery would report.
Result<std::string> smtp_test(const Smtp& settings, const SecretPlaces& secrets_dir);

// The items of a delivered message: every file's target is the `to`
// entries as stored, joined by ", ".
std::vector<DeliveredItem> smtp_items(const Smtp& settings, const std::vector<std::filesystem::path>& files);

}  // namespace vb
