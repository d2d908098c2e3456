// The texts of SMTP delivery that no setting may bend: mailboxes, content
// types, header encodings, server replies and their error strings.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "send/mail_header.hpp"
#include "send/mailbox.hpp"
#include "send/smtp_delivery.hpp"
#include "send/smtp_message.hpp"

namespace {

// A field must hold exactly one mailbox. Lists, groups and line breaks are refused because the
// text ends up in mail headers and SMTP commands, where a line break would start a new one. Commas
// and angle brackets are allowed inside a quoted name, and the quotes themselves are dropped from
// the result. Letters outside ASCII are kept in both the name and the domain.
TEST(Mailbox, NamesAndAddressesButNoListsGroupsOrLineBreaks) {
  struct Case {
    std::string text;
    std::optional<vb::Mailbox> expected;
  } cases[] = {
      {"a@example.org", vb::Mailbox{"", "a@example.org"}},
      {"Scanner <scan.ner+x@example.org>", vb::Mailbox{"Scanner", "scan.ner+x@example.org"}},
      {"<a@example.org>", vb::Mailbox{"", "a@example.org"}},
      {"\"Doe, John <boss>\" <j@example.org>", vb::Mailbox{"Doe, John <boss>", "j@example.org"}},
      {"Jörg Müller <j@müller.example>", vb::Mailbox{"Jörg Müller", "j@müller.example"}},
      {"a@[127.0.0.1]", vb::Mailbox{"", "a@[127.0.0.1]"}},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"a@", std::nullopt},
      {"a..b@example.org", std::nullopt},
      {"a@example.org, b@example.org", std::nullopt},
      {"A <a@example.org>, b@example.org", std::nullopt},
      {"a@example.org, B <b@example.org>", std::nullopt},
      {"team: a@example.org;", std::nullopt},
      {"team: <a@example.org>", std::nullopt},
      {"a@example.org\r\nRCPT TO:<c@example.org>", std::nullopt},
      {"A\nBcc: c@example.org <a@example.org>", std::nullopt},
      {std::string("a@example.org\0x", 15), std::nullopt},
      {"\"A\r\n\" <a@example.org>", std::nullopt},
      {"a@example.org>\r\nRCPT TO:<c@example.org", std::nullopt},
      {"a b@example.org", std::nullopt},
  };
  // The case with a zero byte is built with an explicit length of 15, as a plain literal would end
  // at that byte and leave a valid address.
  for (const Case& c : cases) EXPECT_EQ(vb::parse_mailbox(c.text), c.expected) << c.text;
}

TEST(Mailbox, HeaderFormQuotesOrEncodesTheName) {
  EXPECT_EQ(vb::mailbox_header({"", "a@example.org"}), "a@example.org");
  EXPECT_EQ(vb::mailbox_header({"Scanner", "a@example.org"}), "Scanner <a@example.org>");
  // The comma would separate two mailboxes, so the name is quoted and its own quotes get a
  // backslash.
  EXPECT_EQ(vb::mailbox_header({"Doe, \"J\"", "a@example.org"}), "\"Doe, \\\"J\\\"\" <a@example.org>");
  // A name outside ASCII becomes a Base64 word, while the address stays readable beside it.
  EXPECT_EQ(vb::mailbox_header({"Jörg", "a@example.org"}), "=?utf-8?B?SsO2cmc=?= <a@example.org>");
}

// Only the part after the last dot counts, so archive.tar.gz is judged by gz. A leading dot, as in
// .pdf, starts a name and not an extension, and a final dot leaves an empty one.
TEST(AttachmentContentType, ByTheLastExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"scan.pdf", "application/pdf"},     {"SCAN.JPG", "image/jpeg"},   {"a.jpeg", "image/jpeg"},
      {"a.png", "image/png"},              {"a.TIF", "image/tiff"},      {"a.tiff", "image/tiff"},
      {"a.bmp", "image/bmp"},              {"a.txt", "text/plain; charset=utf-8"},
      {"a.rtf", "application/rtf"},
      {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"archive.tar.gz", "application/octet-stream"}, {"scan.xml", "application/octet-stream"},
      {".pdf", "application/octet-stream"}, {"README", "application/octet-stream"},
      {"..", "application/octet-stream"},  {"a.pdf.", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(vb::attachment_content_type(name), type) << name;
}

// Plain ASCII passes unchanged. Text with line breaks or other letters is encoded, and so is text
// that already looks like an encoded word, since a mail reader would otherwise decode it and show
// A. In the last case ä would take bytes 45 and 46, so the first word stops after 44 and ä moves
// to a second word on a folded line.
TEST(MailHeader, TextThatCouldBreakTheHeaderIsEncoded) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"Scan", "Scan"},
      {"Scan scan (2)", "Scan scan (2)"},
      {"A\r\nBcc: c@example.org", "=?utf-8?B?QQ0KQmNjOiBjQGV4YW1wbGUub3Jn?="},
      {"März", "=?utf-8?B?TcOkcno=?="},
      {"=?utf-8?B?QQ==?=", "=?utf-8?B?PT91dGYtOD9CP1FRPT0/PQ==?="},
      // 45 bytes to a word, never cutting "ä" in two.
      {std::string(44, 'a') + "ä", "=?utf-8?B?" + vb::base64_encode(std::string(44, 'a')) + "?=\r\n =?utf-8?B?w6Q=?="},
  };
  for (const Case& c : cases) EXPECT_EQ(vb::header_text(c.text, 9), c.expected) << c.text;
  EXPECT_EQ(vb::mime_parameter("filename", "scan.pdf"), "filename=\"scan.pdf\"");
  EXPECT_EQ(vb::mime_parameter("filename", "a\"b.pdf"), "filename=\"a\\\"b.pdf\"");
  // This form names its character set and escapes each byte outside the plain ones, so the line
  // break becomes %0D%0A and cannot end the header.
  EXPECT_EQ(vb::mime_parameter("filename", "März\r\n.pdf"), "filename*=utf-8''M%C3%A4rz%0D%0A.pdf");
}

TEST(MailMessage, NoLineEndsButCrLfAndTheBoundaryOnlyBetweenParts) {
  // Each part carries line ends that could do harm if copied as they are: a header line hidden in
  // the subject, a lone line feed in the body, and 100 of them in the attachment.
  vb::MailMessage message{{"Scanner", "s@example.org"},
                          {{"", "a@example.org"}, {"B", "b@example.org"}},
                          "A\r\nBcc: c@example.org",
                          "line\nnext\r\n",
                          {{"scan.pdf", "application/pdf", std::string(100, '\n')}}};
  const std::string text = vb::mail_message_text(message, 0, "=_b");
  // Visits each line feed in the message and requires a carriage return right before it.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    ASSERT_EQ(text[at - 1], '\r') << at;
  }
  EXPECT_EQ(text.find("\r\nBcc"), std::string::npos);
  // The second recipient stands on a folded line; its leading blank marks it as a continuation of
  // To.
  EXPECT_NE(text.find("\r\nTo: a@example.org,\r\n B <b@example.org>\r\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r\n--=_b--\r\n"));
}

TEST(SmtpReplies, ServerLinesBecomeRepliesAndErrorStrings) {
  // A hyphen after the code announces more lines, so the three 250 lines form one reply with their
  // texts joined by blanks. The line without a code is skipped, which leaves three replies.
  const auto replies = vb::smtp_replies("220 ready\r\n250-host\r\n250-AUTH PLAIN\r\n250 OK\r\nnot a reply\r\n550 5.1.1 gone\r\n");
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[1].code, 250);
  EXPECT_EQ(replies[1].text, "host AUTH PLAIN OK");
  EXPECT_EQ(replies[2].text, "5.1.1 gone");

  // A server reply takes precedence over the transfer library's own text. Codes 530, 534 and 535
  // mean a refused login; other codes are called transient from 4xx and permanent from 5xx, with
  // no colon when the reply has no text. Without a reply the timeout flag, then a certificate
  // message, then any other text decides.
  struct Case {
    vb::SmtpFailure failure;
    std::string expected;
  } cases[] = {
      {{vb::SmtpReply{535, "5.7.8 no"}, false, "Login denied"}, "err.dest_auth"},
      {{vb::SmtpReply{530, ""}, false, ""}, "err.dest_auth"},
      {{vb::SmtpReply{534, ""}, false, ""}, "err.dest_auth"},
      {{vb::SmtpReply{550, "5.1.1 mailbox unavailable"}, false, "Failed sending data"},
       "err.dest_rejected:permanent error (550): 5.1.1 mailbox unavailable"},
      {{vb::SmtpReply{451, "try later"}, false, ""}, "err.dest_rejected:transient error (451): try later"},
      {{vb::SmtpReply{554, ""}, false, ""}, "err.dest_rejected:permanent error (554)"},
      {{std::nullopt, true, "Timeout was reached"}, "err.dest_unreachable:timeout"},
      {{std::nullopt, false, "SSL peer certificate or SSH remote key was not OK: self-signed certificate"},
       "err.dest_cert:SSL peer certificate or SSH remote key was not OK: self-signed certificate"},
      {{std::nullopt, false, "Couldn't connect to server"}, "err.dest_unreachable:Couldn't connect to server"},
  };
  for (const Case& c : cases) EXPECT_EQ(vb::smtp_error(c.failure), c.expected) << c.expected;
}

}  // namespace
