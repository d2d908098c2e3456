/*
 * Builds a mail by appending to one string: headers, then the text part, then one part per
 * attachment, then the closing boundary line. The text and the attachment bytes go out as Base64,
 * so neither can contain the boundary or upset the line format.
 */
#include "send/smtp_message.hpp"

#include <array>
#include <random>

#include "core/base64.hpp"
#include "core/text.hpp"
#include "send/mail_header.hpp"

namespace vb {
namespace {

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// Extensions stand in lower case because the lookup lowers the name's extension before comparing.
// The array size must equal the number of rows: a spare empty row would match a name ending in a
// dot.
constexpr std::array<ContentType, 10> content_types{{
    {"pdf", "application/pdf"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"bmp", "image/bmp"},
    {"txt", "text/plain; charset=utf-8"},
    {"rtf", "application/rtf"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
}};

// Base64 in lines of 76 characters, each ended by CRLF.
void append_base64_lines(std::string& out, std::string_view bytes) {
  const std::string encoded = base64_encode(bytes);
  // The last line may be shorter: 100 characters give lines of 76 and 24, and empty input gives no
  // line.
  for (std::size_t at = 0; at < encoded.size(); at += 76) out.append(encoded, at, 76).append("\r\n");
}

}  // namespace

std::string attachment_content_type(std::string_view name) {
  const auto dot = name.rfind('.');
  if (name != ".." && dot != std::string_view::npos && dot != 0) {
    const std::string extension = ascii_lower(name.substr(dot + 1));
    for (const ContentType& entry : content_types) {
      if (entry.extension == extension) return std::string(entry.type);
    }
  }
  return "application/octet-stream";
}

std::string mail_message_text(const MailMessage& message, std::time_t date, std::string_view boundary) {
  std::string out = "From: " + mailbox_header(message.from) + "\r\n";
  out += "To: ";
  // Each further recipient goes on a line of its own, whose leading blank makes it a continuation
  // of the To header.
  for (std::size_t i = 0; i < message.to.size(); ++i) out += (i ? ",\r\n " : "") + mailbox_header(message.to[i]);
  out += "\r\nSubject: " + header_text(message.subject, 9) + "\r\n";
  out += "Date: " + mail_date(date) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  // The empty line at the end closes the message's headers; each part below ends its own headers
  // the same way.
  out += "Content-Type: multipart/mixed; boundary=\"" + std::string(boundary) + "\"\r\n\r\n";

  out += "--" + std::string(boundary) + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  append_base64_lines(out, message.body);
  for (const MailAttachment& attachment : message.attachments) {
    out += "--" + std::string(boundary) + "\r\n";
    out += "Content-Type: " + attachment.content_type + ";\r\n " + mime_parameter("name", attachment.name) + "\r\n";
    out += "Content-Disposition: attachment;\r\n " + mime_parameter("filename", attachment.name) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    append_base64_lines(out, attachment.bytes);
  }
  out += "--" + std::string(boundary) + "--\r\n";
  return out;
}

std::string mail_boundary() {
  static constexpr char hex[] = "0123456789abcdef";
  std::random_device random;
  std::string boundary = "=_";
  // The low four bits of each random number pick one digit, so 13 gives "d".
  for (int i = 0; i < 32; ++i) boundary += hex[random() & 0xF];
  return boundary;
}

}  // namespace vb
