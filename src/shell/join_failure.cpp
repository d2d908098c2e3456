/*
 * Builds the texts that report a task as panicked or cancelled, escaping a panic's message so that
 * its quotes and line breaks cannot break up the quoted text.
 */
#include "shell/join_failure.hpp"

namespace vb {

std::string escape_panic_message(std::string_view message) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(message.size());
  // Read as unsigned, bytes from 0x80 up are not mistaken for control characters, so UTF-8 text
  // passes through unchanged.
  for (const unsigned char c : message) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xF];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string panic_text(std::uint64_t task, std::string_view message) {
  return "task " + std::to_string(task) + " panicked with message \"" + escape_panic_message(message) + "\"";
}

std::string panic_text(std::uint64_t task) { return "task " + std::to_string(task) + " panicked"; }

std::string cancelled_text(std::uint64_t task) { return "task " + std::to_string(task) + " was cancelled"; }

}  // namespace vb
