// SMTP delivery and its connection test against aiosmtpd in its three modes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "integration/scan/command_runner.hpp"
#include "integration/send/remote_servers.hpp"
#include "send/delivery.hpp"
#include "send/smtp_delivery.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vb::testing::TempFolder;

// The parsed message as Python's mail parser reads it: its headers, then
// one line per part (content type, file name, size of the decoded content).
std::string parsed(const std::string& message, const fs::path& folder) {
  // The stream is a temporary, so the file is written and closed before Python opens it. Binary
  // mode keeps the CRLF line ends as the server stored them.
  std::ofstream(folder / "message.eml", std::ios::binary) << message;
  // The script is passed in single quotes and so uses only double quotes itself. repr keeps a line
  // break in the subject visible as \r\n on one output line, and multipart containers are skipped,
  // so a mail with a text and two attachments gives three part lines.
  return vb::testing::run_command(
      "/usr/bin/python3 -c '"
      "import email, email.policy, sys\n"
      "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=email.policy.default)\n"
      "print(\"subject=\" + repr(str(m[\"subject\"])), \"to=\" + str(m[\"to\"]), \"bcc=\" + str(m[\"bcc\"]))\n"
      "print(\"headers=\" + \",\".join(m.keys()))\n"
      "for p in m.walk():\n"
      "  if not p.is_multipart(): print(p.get_content_type(), p.get_content_charset(), p.get_filename(), "
      "len(p.get_payload(decode=True)))\n"
      "' " + (folder / "message.eml").string());
}

// Gives each test its own secret store and two files in a temporary folder. deliver sends whatever
// files_ holds at that moment, so a test that adds a file changes every later delivery of the same
// test.
class SmtpDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    places_ = {temp_.path / "config", temp_.path / "data"};
    ASSERT_TRUE(vb::secret_put(places_, "smtp-password", "s3cret", nullptr));
    // A second name for a password the server refuses; cases switch between right and wrong by
    // naming the secret, as the settings hold no password.
    ASSERT_TRUE(vb::secret_put(places_, "smtp-wrong", "n0pe", nullptr));
    // The sizes come back in the parsed part list: 5000 bytes for the PDF and 6 for the XML text.
    files_ = {local("scan.pdf", std::string(5000, 'p')), local("scan.xml", "<doc/>")};
  }

  fs::path local(const std::string& name, const std::string& content) {
    const fs::path file = temp_.path / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  // Settings that deliver as they stand, so a case needs to change only the fields it is about.
  // Server and security are chosen apart, which lets a case ask for STARTTLS on a server that
  // lacks it.
  static vb::Smtp settings(const remote::SmtpServer& server, vb::SmtpSecurity security) {
    vb::Smtp smtp;
    smtp.host = "127.0.0.1";
    smtp.port = server.port();
    smtp.security = security;
    smtp.user = "scanner";
    smtp.password_secret = "smtp-password";
    smtp.from = "Scanner <scanner@example.org>";
    smtp.to = {"a@example.org", "b@example.org"};
    // The servers' certificates are self-signed; with this off, a TLS delivery ends in
    // err.dest_cert.
    smtp.insecure = true;
    return smtp;
  }

  // The date is fixed, so a body that uses {date} has a known length.
  vb::Delivered deliver(const vb::Smtp& smtp) { return vb::send_to_destination(smtp, files_, {places_, "2024-03-07"}); }

  TempFolder temp_;
  vb::SecretPlaces places_;
  std::vector<fs::path> files_;
};

TEST_F(SmtpDelivery, OneMessageWithEveryFileAfterStartTls) {
  remote::SmtpServer server("starttls");
  ASSERT_TRUE(server.ready()) << server.log();
  const auto items = deliver(settings(server, vb::SmtpSecurity::starttls));
  // The text after << is evaluated only when the assertion fails, so error() is read only when
  // there is an error.
  ASSERT_TRUE(items) << items.error() << server.log();
  ASSERT_EQ(items->size(), 2u);
  // There is one item for each file, not for each recipient; the target joins both recipients in
  // one text.
  EXPECT_EQ((*items)[0], (vb::DeliveredItem{files_[0].string(), "a@example.org, b@example.org", std::nullopt}));
  EXPECT_EQ((*items)[1].target, "a@example.org, b@example.org");
  ASSERT_TRUE(server.received(1));
  EXPECT_EQ(server.envelope(1), "scanner@example.org\na@example.org\nb@example.org\n");
  // The header list is compared whole, so an added, missing or moved header fails here. No body is
  // set, yet the text part is still there with 0 bytes.
  EXPECT_EQ(parsed(server.message(1), temp_.path),
            "subject='Scan' to=a@example.org, b@example.org bcc=None\n"
            "headers=From,To,Subject,Date,MIME-Version,Content-Type\n"
            "text/plain utf-8 None 0\n"
            "application/pdf None scan.pdf 5000\n"
            "application/octet-stream None scan.xml 6\n");
}

TEST_F(SmtpDelivery, TemplatesAndNamesNeverBecomeHeaders) {
  remote::SmtpServer server("starttls");
  ASSERT_TRUE(server.ready()) << server.log();
  vb::Smtp smtp = settings(server, vb::SmtpSecurity::starttls);
  // Written raw, the line break would end the subject and begin a Bcc header. The parser must
  // instead give the break back as part of the subject, with bcc=None.
  smtp.subject = "A\r\nBcc: c@example.org";
  smtp.body = "Scanned {name} on {date}\n.\nQUIT";
  // The name ends in .pdf after the injected line, so the part is still application/pdf, and its
  // content of one byte gives the size 1.
  files_.push_back(local("Rechnung März\r\nBcc: c@example.org.pdf", "x"));
  ASSERT_TRUE(deliver(smtp));
  EXPECT_EQ(server.envelope(1), "scanner@example.org\na@example.org\nb@example.org\n");
  const std::string text = parsed(server.message(1), temp_.path);
  // Python's repr prints the break as the characters \r\n, hence the doubled backslashes in the
  // expected text.
  EXPECT_EQ(text.substr(0, text.find('\n')), "subject='A\\r\\nBcc: c@example.org' to=a@example.org, b@example.org bcc=None");
  // The file name is printed without repr, so its line break splits this part over two output
  // lines; a search copes with that where a comparison by line would not.
  EXPECT_NE(text.find("application/pdf None Rechnung März\r\nBcc: c@example.org.pdf 1"), std::string::npos) << text;
  // The 33 bytes are 26 for the first line, with a four-letter name and a ten-character date, and
  // 7 for the break, the dot, the break and QUIT. The lone dot therefore stayed text and did not
  // end the message.
  EXPECT_NE(text.find("text/plain utf-8 None 33\n"), std::string::npos) << text;

  // Mailboxes that would carry a command are refused before connecting.
  struct Case {
    // Runs on a copy of the settings, so no case sees another's change. Where both mailboxes are
    // wrong the sender is the one reported, which fixes the order of the checks.
    std::function<void(vb::Smtp&)> change;
    const char* expected;
  } cases[] = {
      {[](vb::Smtp& s) { s.to = {}; }, "err.dest_config:to"},
      {[](vb::Smtp& s) { s.to = {}, s.from = "x"; }, "err.dest_config:from"},
      {[](vb::Smtp& s) { s.from = "scanner@example.org>\r\nRCPT TO:<c@example.org"; }, "err.dest_config:from"},
      {[](vb::Smtp& s) { s.to = {"a@example.org", "b@example.org\r\nRCPT TO:<c@example.org>"}; }, "err.dest_config:to"},
      {[](vb::Smtp& s) { s.to = {"a@example.org, c@example.org"}; }, "err.dest_config:to"},
      {[](vb::Smtp& s) { s.to = {"team: a@example.org, c@example.org;"}; }, "err.dest_config:to"},
  };
  for (const Case& c : cases) {
    vb::Smtp changed = smtp;
    c.change(changed);
    EXPECT_EQ(deliver(changed), vb::Delivered(vb::fail(c.expected)));
  }
  // Message 1 is the delivery above; a second one would mean that a refused case had reached the
  // server.
  EXPECT_FALSE(server.received(2));
}

TEST_F(SmtpDelivery, FailuresAsTheUserSeesThem) {
  remote::SmtpServer starttls("starttls"), tls("tls"), plain("plain");
  ASSERT_TRUE(starttls.ready() && tls.ready() && plain.ready()) << starttls.log() << tls.log() << plain.log();
  struct Case {
    const char* what;
    // A reference, so the three servers must be declared before the table and outlive it.
    const remote::SmtpServer& server;
    vb::SmtpSecurity security;
    std::function<void(vb::Smtp&)> change;
    std::string expected;  // "" delivers; else the error or its start
  } cases[] = {
      {"self-signed, verified", starttls, vb::SmtpSecurity::starttls, [](vb::Smtp& s) { s.insecure = false; }, "err.dest_cert:"},
      {"implicit TLS, self-signed accepted", tls, vb::SmtpSecurity::tls, [](vb::Smtp&) {}, ""},
      {"implicit TLS, verified", tls, vb::SmtpSecurity::tls, [](vb::Smtp& s) { s.insecure = false; }, "err.dest_cert:"},
      {"plain, no login", plain, vb::SmtpSecurity::none, [](vb::Smtp& s) { s.user = ""; }, ""},
      {"wrong password", starttls, vb::SmtpSecurity::starttls, [](vb::Smtp& s) { s.password_secret = "smtp-wrong"; },
       "err.dest_auth"},
      {"refused recipient", starttls, vb::SmtpSecurity::starttls,
       [](vb::Smtp& s) { s.to = {"a@example.org", "reject@example.org"}; },
       "err.dest_rejected:permanent error (550): 5.1.1 mailbox unavailable"},
      {"STARTTLS not offered", plain, vb::SmtpSecurity::starttls, [](vb::Smtp& s) { s.user = ""; }, "err.dest_unreachable:"},
      {"nobody listening", plain, vb::SmtpSecurity::none, [](vb::Smtp& s) { s.port = remote::free_port(); },
       "err.dest_unreachable:"},
      {"no password secret", starttls, vb::SmtpSecurity::starttls, [](vb::Smtp& s) { s.password_secret = " "; },
       "err.dest_config:password_secret"},
      {"password missing from the store", starttls, vb::SmtpSecurity::starttls,
       [](vb::Smtp& s) { s.password_secret = "nosuch"; }, "err.dest_secret:nosuch"},
  };
  for (const Case& c : cases) {
    vb::Smtp smtp = settings(c.server, c.security);
    c.change(smtp);
    const auto result = deliver(smtp);
    if (c.expected.empty()) {
      EXPECT_TRUE(result) << c.what << ": " << result.error();
    } else {
      // An assertion rather than an expectation, because the lines below read the error, which a
      // successful result does not have.
      ASSERT_FALSE(result) << c.what;
      // Holds for each failure, whatever its cause: the stored password must not appear in the
      // text.
      EXPECT_EQ(result.error().find("s3cret"), std::string::npos) << c.what;
      EXPECT_TRUE(result.error().starts_with(c.expected)) << c.what << ": " << result.error();
      // An expectation ending in a colon is only a prefix, as with "err.dest_cert:", whose detail
      // is left open. One such as "err.dest_secret:nosuch" goes on to be compared whole.
      if (c.expected.ends_with(':')) continue;
      EXPECT_EQ(result.error(), c.expected) << c.what;
    }
  }
}

TEST_F(SmtpDelivery, ConnectionTestLogsInWithoutSending) {
  remote::SmtpServer server("starttls");
  ASSERT_TRUE(server.ready()) << server.log();
  struct Case {
    std::function<void(vb::Smtp&)> change;
    // Success is an empty text. Empty mailboxes pass here although a delivery refuses them, and a
    // host of blanks counts as no host.
    vb::Result<std::string> expected;
  } cases[] = {
      {[](vb::Smtp&) {}, std::string()},
      {[](vb::Smtp& s) { s.to = {}, s.from = ""; }, std::string()},
      {[](vb::Smtp& s) { s.password_secret = "smtp-wrong"; }, vb::fail("err.dest_auth")},
      {[](vb::Smtp& s) { s.host = "  "; }, vb::fail("err.dest_config:host")},
  };
  for (const Case& c : cases) {
    vb::Smtp smtp = settings(server, vb::SmtpSecurity::starttls);
    c.change(smtp);
    EXPECT_EQ(vb::smtp_test(smtp, places_), c.expected);
  }
  // Covers the cases that logged in as well: none of them may leave a message.
  EXPECT_FALSE(server.received(1));
}

TEST(SmtpDestinationTest, AServerThatRefusesNoopPassesOnceLoggedIn) {
  // Through the command runner, as the destination editor asks: a refused
  // NOOP (502) comes after the connection, TLS and login have been accepted.
  remote::SmtpServer refusing("starttls", {"refuse-noop"});
  ASSERT_TRUE(refusing.ready()) << refusing.log();
  TempFolder home;
  // The home, settings and data folders lie in the temporary folder, and the bus address leads
  // nowhere, so the runner stays away from the session bus of whoever runs the tests.
  CommandRunner runner({"HOME=" + home.path.string(), "XDG_CONFIG_HOME=" + (home.path / "config").string(),
                        "XDG_DATA_HOME=" + (home.path / "data").string(),
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
  // The secrets go in through the runner itself, since it has its own data folder, and must be
  // stored before a dest_test names them.
  for (const auto& [id, value] : {std::pair{"smtp-password", "s3cret"}, std::pair{"smtp-wrong", "n0pe"}}) {
    const auto stored = runner.answer(runner.send("secret_set", {{"id", id}, {"value", value}}));
    ASSERT_TRUE(stored && (*stored)["ok"].get<bool>());
  }
  const struct {
    const char* password_secret;
    const char* security;
    std::string outcome;  // the answer, or the error
  } cases[] = {
      {"smtp-password", "starttls", ""},
      {"smtp-wrong", "starttls", "err.dest_auth"},
      // Without STARTTLS the server offers no login: curl goes on without
      // one, and the refused NOOP is then no pass.
      {"smtp-password", "none", "err.dest_rejected:permanent error (502): 5.5.1 NOOP not implemented"},
  };
  for (const auto& c : cases) {
    const nlohmann::json dest = {{"type", "smtp"},          {"host", "127.0.0.1"}, {"port", refusing.port()},
                                 {"security", c.security},  {"user", "scanner"},   {"password_secret", c.password_secret},
                                 {"insecure", true}};
    const auto answer = runner.answer(runner.send("dest_test", {{"dest", dest}}));
    ASSERT_TRUE(answer);
    // One column serves both results: a success must give the empty text, and an error that came
    // unexpectedly is compared with that empty text and fails.
    if ((*answer)["ok"].get<bool>()) {
      EXPECT_EQ((*answer)["value"], c.outcome) << c.password_secret;
    } else {
      EXPECT_EQ((*answer)["error"], c.outcome) << c.password_secret;
    }
  }
  // Proves that the server did refuse a NOOP; without this the first case could pass against a
  // server that had accepted it.
  EXPECT_NE(refusing.log().find("NOOP refused"), std::string::npos) << refusing.log();
  EXPECT_FALSE(refusing.received(1));
}

}  // namespace
