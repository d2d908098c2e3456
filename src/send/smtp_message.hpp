#pragma once
// The one message an SMTP delivery sends: a text part and every file of the
// save run as an attachment, in a multipart/mixed body.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "send/mailbox.hpp"

namespace vb {

struct MailAttachment {
  std::string name;          // the file name, as text
  std::string content_type;  // attachment_content_type of the name
  std::string bytes;
};

struct MailMessage {
  Mailbox from;
  std::vector<Mailbox> to;
  std::string subject;
  std::string body;
  std::vector<MailAttachment> attachments;
};

// By the name's extension (after its last ".", not a leading one), in any
// letter case; "application/octet-stream" for every other one and none.
std::string attachment_content_type(std::string_view name);

// The message in its wire form, lines ended by CRLF. `boundary` separates
// the parts; it must not occur in them (Base64 cannot hold "=_").
std::string mail_message_text(const MailMessage& message, std::time_t date, std::string_view boundary);

// A fresh boundary: "=_" and 32 random hexadecimal digits.
std::string mail_boundary();

}  // namespace vb
