#pragma once
// A delivery target of a profile: one of eight kinds, selected in JSON by the
// key "type". Keys ending in "_secret" hold secret names, never the secret:
// delivery looks them up at the moment of use, and an empty name means none.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json_fwd.hpp"
#include "core/result.hpp"

namespace vb {

// What a destination does when the target name is already taken. Not the
// profile's own `on_exists` text, which has other values.
enum class OnExists : std::uint8_t { overwrite, rename };

enum class SmtpSecurity : std::uint8_t { starttls, tls, none };

std::string_view on_exists_name(OnExists value);
std::string_view smtp_security_name(SmtpSecurity value);

// Each kind lists its settings in declaration order, the order of the array
// form; member defaults are the values used for keys the JSON object lacks.

struct Folder {
  std::string path;
  OnExists on_exists = OnExists::rename;

  bool operator==(const Folder&) const = default;
};

struct Paperless {
  std::string url;
  std::string token_secret;
  std::string title;    // template with {name}, {date}, {n}; empty sends none
  std::string created;  // template with {name}, {date}, {n}; empty sends none
  std::optional<std::uint64_t> correspondent;
  std::optional<std::uint64_t> document_type;
  std::optional<std::uint64_t> storage_path;
  std::vector<std::uint64_t> tags;
  std::optional<std::uint64_t> archive_serial_number;  // of the first file; further files count up
  bool wait = false;
  std::uint64_t wait_secs = 0;  // 0 means 120
  bool insecure = false;
  // The key of the first id stored as a number that is no exact id (the
  // window wrote one it could not hold); a delivery refuses to guess it.
  std::string inexact_id;

  bool operator==(const Paperless&) const = default;
};

struct WebDav {
  std::string url;
  std::string user;
  std::string password_secret;
  OnExists on_exists = OnExists::rename;
  bool insecure = false;

  bool operator==(const WebDav&) const = default;
};

struct Sftp {
  std::string host;
  std::uint16_t port = 0;  // 0 means 22
  std::string user;
  std::string password_secret;  // used when key_path is empty
  std::string key_path;
  std::string key_passphrase_secret;
  std::string folder;
  std::string host_key;  // fingerprint the user confirmed; empty trusts no server
  OnExists on_exists = OnExists::rename;

  bool operator==(const Sftp&) const = default;
};

struct Smtp {
  std::string host;
  std::uint16_t port = 0;  // 0 means the port of the security mode
  SmtpSecurity security = SmtpSecurity::starttls;
  std::string user;  // empty means no login
  std::string password_secret;
  std::string from;
  std::vector<std::string> to;
  std::string subject;  // template with {name}, {date}, {n}; empty means "Scan"
  std::string body;     // template with {name}, {date}, {n}
  bool insecure = false;

  bool operator==(const Smtp&) const = default;
};

struct Printer {
  std::string name;         // empty means the default printer
  std::uint32_t copies = 0;  // 0 means 1

  bool operator==(const Printer&) const = default;
};

struct Program {
  std::string path;
  std::vector<std::string> args;  // "{file}" and "{files}" are placeholders
  bool wait = false;

  bool operator==(const Program&) const = default;
};

// The system mail client; it has no settings.
struct Mail {
  bool operator==(const Mail&) const = default;
};

// The alternatives stand in the order of destination_type_names.
using Destination = std::variant<Folder, Paperless, WebDav, Sftp, Smtp, Printer, Program, Mail>;

// The "type" texts, in the order of the alternatives of Destination.
inline constexpr std::array<std::string_view, 8> destination_type_names{
    "folder", "paperless", "web_dav", "sftp", "smtp", "printer", "program", "mail"};

// The "type" text of the destination's kind.
std::string_view destination_type(const Destination& destination);

// A JSON object tagged by "type", or an array whose first element is the tag
// and whose further elements are the settings in declaration order.
Result<Destination> read_destination(const Json& value);

// The profile's `destinations`: an array, read element by element; the first
// failing element fails the whole list.
Result<std::vector<Destination>> read_destination_list(const Json& value);

// The "dest" argument of a command (`dest_test`, `paperless_list`); a failure
// is the command's decoding failure text for the key "dest".
Result<Destination> read_destination_arg(const Json& arguments, std::string_view command);

}  // namespace vb
