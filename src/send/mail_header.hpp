#pragma once
// Header texts of the messages the SMTP destination builds. Subjects, names
// and file names come from templates and scanned file names; whatever they
// hold, the header carries it as data (RFC 2047 encoded words, RFC 2231
// parameters) and never as a raw CR or LF that would start a header of its own.
#include <ctime>
#include <string>
#include <string_view>

namespace vb {

// An unstructured header value (the subject): the text itself when it is
// printable ASCII that cannot be mistaken for an encoded word, else UTF-8
// encoded words, folded so no line grows past 76 characters. `used` is the
// length of the line before the value ("Subject: " is 9).
std::string header_text(std::string_view text, std::size_t used);

// A display name: bare when it is plain words, quoted when it holds
// specials, encoded words when it holds anything beyond printable ASCII.
std::string header_phrase(std::string_view name);

// A MIME parameter: name="value" for printable ASCII, else the RFC 2231
// form name*=utf-8''percent-encoded.
std::string mime_parameter(std::string_view name, std::string_view value);

// "Thu, 07 Mar 2024 12:00:00 +0100": the RFC 5322 date of the moment in
// local time, spelled in English whatever the locale.
std::string mail_date(std::time_t moment);

}  // namespace vb
