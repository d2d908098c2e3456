#pragma once
// A reply body as text, in the character set its Content-Type declares.
#include <string>
#include <string_view>

#include "core/http_client.hpp"

namespace vb {

// The "charset" parameter of a Content-Type value, lower-cased, unquoted;
// empty when there is none.
std::string charset_label(std::string_view content_type);

// The body decoded as UTF-8 text: in the declared character set when its
// label is one we know (the encoding labels of the web, so "iso-8859-1" and
// "latin1" mean windows-1252), else as UTF-8. Undecodable bytes become
// U+FFFD.
std::string decode_body(std::string_view body, std::string_view label);
std::string reply_text(const http::Response& response);

}  // namespace vb
