#pragma once
// E-mail mailboxes as the SMTP destination takes them from its settings:
// "Name <addr@host>", "<addr@host>" or a bare "addr@host". Settings come from
// importable profiles, so nothing here may smuggle a header line or an SMTP
// command: CR, LF, NUL and every other control character are refused, and so
// are groups ("team: a@b, c@d;") and lists ("a@b, c@d").
#include <optional>
#include <string>
#include <string_view>

namespace vb {

struct Mailbox {
  std::string name;     // the display name, unquoted; may be empty
  std::string address;  // local "@" domain

  bool operator==(const Mailbox&) const = default;
};

std::optional<Mailbox> parse_mailbox(std::string_view text);

// The mailbox as a header value: the name quoted or encoded as needed,
// followed by the address in angle brackets; the bare address without a name.
std::string mailbox_header(const Mailbox& mailbox);

}  // namespace vb
