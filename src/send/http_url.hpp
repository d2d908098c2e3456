#pragma once
// The part of the WHATWG URL rules that the HTTP destinations need: parsing
// and writing http and https URLs, and walking their paths one segment at a
// time (a WebDAV folder's parents, a file below it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vb {

struct HttpUrl {
  std::string scheme;    // "http" or "https"
  std::string username;  // percent-encoded, as written out
  std::string password;  // percent-encoded, as written out
  std::string host;      // a lower-case domain, a dotted IPv4 address or "[IPv6]"
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  std::vector<std::string> path;      // percent-encoded segments; "/" is one empty segment
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The serialised URL. Without the password when `with_password` is false:
  // for the texts a user or a log sees.
  std::string text(bool with_password = true) const;
  // The path as written ("/a/b/").
  std::string path_text() const;
  // Removes the last segment; a path ending in "/" loses that empty segment
  // first, then the one before it.
  void pop_segment();
  // Appends one segment, percent-encoded so that none of its characters can
  // act as a separator; a path ending in "/" drops that empty segment first.
  void push_segment(std::string_view name);

  bool operator==(const HttpUrl&) const = default;
};

// Any URL whose scheme is not http or https, or which the rules refuse (no
// host, a bad port, a forbidden host character), fails with the parser's
// reason. Hosts outside ASCII are refused too: no IDNA mapping here.
Result<HttpUrl> parse_http_url(std::string_view text);

// One path segment with the segment set encoded: C0 controls, space, '"',
// '#', '%', '/', '\', '<', '>', '?', '`', '{', '}', DEL and every byte
// outside ASCII as "%XX".
std::string encode_path_segment(std::string_view name);

}  // namespace vb
