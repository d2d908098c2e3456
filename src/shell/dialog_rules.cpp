/*
 * Works on file-name text alone: one function turns an extension into a glob for a filter, the
 * other completes a typed save name.
 */
#include "shell/dialog_rules.hpp"

#include <cctype>

#include "core/text.hpp"

namespace vb {

std::string case_insensitive_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // As unsigned char, bytes above 127 are valid arguments for isalpha and its relatives.
  for (const unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Brackets make a glob character stand for itself: "a*" gives "*.[aA][*]".
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

std::string with_filter_extension(const std::string& path, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return path;
  const std::size_t slash = path.rfind('/');
  const std::string name = ascii_lower(slash == std::string::npos ? path : path.substr(slash + 1));
  for (const std::string& extension : extensions) {
    if (extension == "*" || extension.empty()) return path;
    std::string suffix(1, '.');
    suffix += ascii_lower(extension);
    // The name must be longer than the suffix, so a bare ".pdf" does not count as having the
    // extension and becomes ".pdf.pdf".
    if (name.size() > suffix.size() && name.ends_with(suffix)) return path;
  }
  return path + "." + extensions.front();
}

}  // namespace vb
