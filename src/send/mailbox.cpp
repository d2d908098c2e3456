#include "send/mailbox.hpp"

#include "core/text.hpp"
#include "core/white_space.hpp"
#include "send/mail_header.hpp"

namespace vb {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// RFC 5322 atext, plus every byte of a UTF-8 sequence (internationalised
// addresses and names).
bool is_atext(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(char(c)) != std::string_view::npos;
}

// dot-atom: atoms joined by single dots, none empty.
bool is_dot_atom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c == '.') {
      if (text[i - 1] == '.') return false;
    } else if (!is_atext(c)) {
      return false;
    }
  }
  return true;
}

bool is_domain_literal(std::string_view text) {
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
  for (const char c : text.substr(1, text.size() - 2)) {
    if (c == '[' || c == ']' || c == '\\' || c == ' ') return false;
  }
  return true;
}

bool is_address(std::string_view text) {
  const auto at = text.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
  return is_dot_atom(local) && (is_dot_atom(domain) || is_domain_literal(domain));
}

// A display name before "<": a quoted string, or words of atext and dots
// separated by blanks. Specials outside quotes (",", ";", ":", "@", "<")
// would make it a list or a group.
std::optional<std::string> display_name(std::string_view text) {
  text = trim_ascii_space(text);
  if (text.empty()) return std::string();
  if (text.front() == '"') {
    std::string name;
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\') {
        if (++i == text.size()) return std::nullopt;
      }
      name += text[i];
    }
    if (i + 1 != text.size()) return std::nullopt;  // text after the closing quote
    return name;
  }
  for (const char c : text) {
    if (c != ' ' && c != '.' && !is_atext(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::string(text);
}

}  // namespace

std::optional<Mailbox> parse_mailbox(std::string_view text) {
  for (const char c : text) {
    if (is_control(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (!is_valid_utf8(text)) return std::nullopt;
  text = trim_ascii_space(text);
  if (text.empty()) return std::nullopt;
  if (text.back() != '>') {
    if (!is_address(text)) return std::nullopt;
    return Mailbox{"", std::string(text)};
  }
  // The last "<" opens the address; a "<" inside a quoted name stays part of it.
  const auto open = text.rfind('<');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view address = text.substr(open + 1, text.size() - open - 2);
  if (!is_address(address)) return std::nullopt;
  auto name = display_name(text.substr(0, open));
  if (!name) return std::nullopt;
  return Mailbox{std::move(*name), std::string(address)};
}

std::string mailbox_header(const Mailbox& mailbox) {
  if (mailbox.name.empty()) return mailbox.address;
  return header_phrase(mailbox.name) + " <" + mailbox.address + ">";
}

}  // namespace vb
