/*
 * Splits an http or https URL into its parts, normalises them, and puts them together again as
 * text. parse_http_url cleans the input, cuts off scheme, authority, path, query and fragment in
 * that order of need, and stores the parts already percent-encoded, so text() can join them
 * without encoding again. The path is a list of segments in which an empty last one stands for a
 * trailing slash; pop_segment and push_segment rely on that. Hosts that look numeric are rewritten
 * as dotted IPv4.
 */
#include "send/http_url.hpp"

#include <array>
#include <charconv>

#include "core/text.hpp"

namespace vb {
namespace {

// Names the part of the URL being encoded, since each part has its own characters that must be
// escaped.
enum class Set { fragment, query, path, segment, userinfo };

// Control bytes and everything from 0x7F up are escaped in each set, so UTF-8 text is encoded byte
// by byte. Only the segment set holds "%": escapes already in a parsed URL survive, while a "%" in
// a raw file name becomes "%25".
bool in_set(unsigned char c, Set set) {
  if (c < 0x20 || c >= 0x7F) return true;
  const std::string_view fragment = " \"<>`";
  const std::string_view query = " \"#<>'";
  const std::string_view path = " \"#<>?`{}";
  const std::string_view segment = " \"#<>?`{}%/\\";
  const std::string_view userinfo = " \"#<>?`{}/:;=@[\\]^|";
  switch (set) {
    case Set::fragment: return fragment.find(static_cast<char>(c)) != std::string_view::npos;
    case Set::query: return query.find(static_cast<char>(c)) != std::string_view::npos;
    case Set::path: return path.find(static_cast<char>(c)) != std::string_view::npos;
    case Set::segment: return segment.find(static_cast<char>(c)) != std::string_view::npos;
    case Set::userinfo: return userinfo.find(static_cast<char>(c)) != std::string_view::npos;
  }
  return true;
}

std::string encode(std::string_view text, Set set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      // The high half of the byte comes first: 0xC3 gives hex[12] and hex[3], written "%C3".
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist before they are read. A broken escape such as "%4" or "%zz" is copied
    // as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One IPv4 part: decimal, "0x" hexadecimal or leading-zero octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && (part.starts_with("0x") || part.starts_with("0X"))) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part.front() == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  // A bare "0x" counts as zero. Other examples: "0x7f" is 127, "010" is 8, and "09" is no number
  // because 9 is not an octal digit.
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value, base);
  // Too large is still a number; the maximum makes it fail the range checks in parse_ipv4.
  if (error == std::errc::result_out_of_range) return UINT64_MAX;
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

bool ends_in_number(std::string_view host) {
  std::string_view last = host;
  if (last.ends_with('.')) last.remove_suffix(1);
  if (const auto dot = last.rfind('.'); dot != std::string_view::npos) last = last.substr(dot + 1);
  if (last.empty()) return false;
  if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // One trailing dot is tolerated; an empty part elsewhere, as in "1..2", fails in ipv4_number.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers.push_back(*number);
  }
  // Must come before the shifts below, which assume that each leading part fits one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  // The last part fills all the bytes the others leave: with four parts it must be below 2^8, with
  // two below 2^24, with one below 2^32.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text.push_back('.');
    text += std::to_string((address >> shift) & 255);
  }
  return text;
}

Result<std::string> parse_host(std::string_view input) {
  if (input.empty()) return fail("empty host");
  if (input.front() == '[') {
    // Kept as written (lower case); the address itself is the resolver's matter.
    if (input.back() != ']' || input.size() < 4) return fail("invalid IPv6 address");
    const std::string_view inner = input.substr(1, input.size() - 2);
    if (inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return fail("invalid IPv6 address");
    return ascii_lower(input);
  }
  // Decoded before the checks, so an escaped delimiter such as "%2F" or "%40" is refused like the
  // plain character. A "%" left over from a broken escape is refused too.
  const std::string decoded = percent_decode(input);
  for (const char ch : decoded) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return fail("host outside ASCII");
    if (c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(ch) != std::string_view::npos) {
      return fail("invalid domain character");
    }
  }
  std::string host = ascii_lower(decoded);
  if (ends_in_number(host)) return parse_ipv4(host);
  return host;
}

// Segments are compared undecoded, so the escaped spellings of a dot have to be listed here and in
// double_dot.
bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool double_dot(std::string_view s) {
  return s == ".." || s == ".%2e" || s == ".%2E" || s == "%2e." || s == "%2E." || s == "%2e%2e" || s == "%2E%2E" ||
         s == "%2e%2E" || s == "%2E%2e";
}

}  // namespace

// For a raw name that must stay one segment: "a/b%.pdf" becomes "a%2Fb%25.pdf".
std::string encode_path_segment(std::string_view name) { return encode(name, Set::segment); }

Result<HttpUrl> parse_http_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks
  // anywhere are dropped.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  }
  const auto colon = input.find(':');
  if (colon == std::string::npos) return fail("relative URL without a base");
  HttpUrl url;
  url.scheme = ascii_lower(std::string_view(input).substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") return fail("not an http or https URL");
  std::string_view rest = std::string_view(input).substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);

  // The authority is cut off first, so an "@" or ":" in the path or query is not mistaken for a
  // login or a port.
  const auto authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // The last "@" separates the login from the host; an earlier one belongs to the login and is
  // stored as "%40".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto split = userinfo.find(':');
    url.username = encode(userinfo.substr(0, split), Set::userinfo);
    if (split != std::string_view::npos) url.password = encode(userinfo.substr(split + 1), Set::userinfo);
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  const auto bracket = authority.rfind(']');
  const auto port_colon = authority.rfind(':');
  // A colon inside brackets is part of an IPv6 address: "[::1]" has no port, "[::1]:8080" has one.
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    host = authority.substr(0, port_colon);
    const std::string_view digits = authority.substr(port_colon + 1);
    // "host:" with nothing after the colon is accepted and leaves the port unset.
    if (!digits.empty()) {
      std::uint32_t port = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
      if (error != std::errc() || end != digits.data() + digits.size() || port > 65535) return fail("invalid port number");
      const std::uint32_t default_port = url.scheme == "http" ? 80 : 443;
      if (port != default_port) url.port = static_cast<std::uint16_t>(port);
    }
  }
  url.host = VB_TRY(parse_host(host));

  const auto query_start = rest.find('?');
  const auto fragment_start = rest.find('#');
  // npos is the largest value, so min picks whichever mark comes first, or the whole rest when
  // there is neither.
  const std::string_view path = rest.substr(0, std::min(query_start, fragment_start));
  if (fragment_start != std::string_view::npos) url.fragment = encode(rest.substr(fragment_start + 1), Set::fragment);
  // A "?" after the "#" is part of the fragment and starts no query.
  if (query_start != std::string_view::npos && query_start < fragment_start) {
    // In "/a?x=1#t" the marks are at 2 and 6, so the length is 6 - 2 - 1 = 3, which is "x=1".
    const auto end = fragment_start == std::string_view::npos ? std::string_view::npos : fragment_start - query_start - 1;
    url.query = encode(rest.substr(query_start + 1, end), Set::query);
  }
  // The path after the authority: "" or "/…", split at both kinds of slash.
  std::string_view remaining = path.empty() ? std::string_view() : path.substr(1);
  if (path.empty()) url.path.push_back("");
  // The condition never changes within the loop; the break after the last segment ends it.
  while (!path.empty()) {
    const auto slash = remaining.find_first_of("/\\");
    const std::string_view segment = remaining.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (double_dot(segment)) {
      // A step up at the root removes nothing. As the last segment it leaves a trailing slash:
      // "/a/b/.." becomes "/a/".
      if (!url.path.empty()) url.path.pop_back();
      if (last) url.path.push_back("");
    } else if (single_dot(segment)) {
      if (last) url.path.push_back("");
    } else {
      url.path.push_back(encode(segment, Set::path));
    }
    if (last) break;
    remaining.remove_prefix(slash + 1);
  }
  return url;
}

std::string HttpUrl::path_text() const {
  std::string text;
  for (const std::string& segment : path) text.append("/").append(segment);
  // An empty list gives "/", the same text as a list holding one empty segment.
  return text.empty() ? "/" : text;
}

std::string HttpUrl::text(bool with_password) const {
  std::string out = scheme + "://";
  // Without with_password the password is left out but the user name stays. A password without a
  // user name needs the "@" only when it is written.
  if (!username.empty() || (with_password && !password.empty())) {
    out += username;
    if (with_password && !password.empty()) out.append(":").append(password);
    out += "@";
  }
  out += host;
  if (port) out.append(":").append(std::to_string(*port));
  out += path_text();
  if (query) out.append("?").append(*query);
  if (fragment) out.append("#").append(*fragment);
  return out;
}

void HttpUrl::pop_segment() {
  // The trailing slash goes first, so "/a/b/" and "/a/b" both become "/a".
  if (!path.empty() && path.back().empty()) path.pop_back();
  if (!path.empty()) path.pop_back();
}

void HttpUrl::push_segment(std::string_view name) {
  // Replaces the trailing slash's empty segment: adding "c" to "/a/" gives "/a/c", not "/a//c".
  if (!path.empty() && path.back().empty()) path.pop_back();
  path.push_back(encode_path_segment(name));
}

}  // namespace vb
