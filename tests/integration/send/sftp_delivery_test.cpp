// SFTP delivery and its connection test against a private OpenSSH server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "integration/escl/escl_sim_process.hpp"
#include "integration/scan/command_runner.hpp"
#include "integration/send/remote_servers.hpp"
#include "send/delivery.hpp"
#include "send/sftp_session.hpp"
#include "send/sftp_upload.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vb::testing::TempFolder;

// GoogleTest builds a new fixture for each test, so every test has its own sshd, keys and log.
// That is what lets the tests count log lines. The start-up probe of wait_for_port() has connected
// to that server as well, without logging in.
class SftpDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, and the server's log says why it
    // did not start.
    ASSERT_TRUE(server_.ready()) << server_.log();
    places_ = {secrets_.path / "config", secrets_.path / "data"};
    // Of the three secrets only "passphrase" holds a value that works: it opens the keys locked
    // with "open sesame". The other two are wrong on purpose.
    ASSERT_TRUE(vb::secret_put(places_, "wrong-password", "not-the-password", nullptr));
    ASSERT_TRUE(vb::secret_put(places_, "passphrase", "open sesame", nullptr));
    ASSERT_TRUE(vb::secret_put(places_, "bad-passphrase", "open barley", nullptr));
  }

  // A destination whose server key is confirmed, logging in with an ed25519 key.
  vb::Sftp confirmed() {
    // These settings log in as they stand. Tests change the one or two fields they are about, so a
    // failure can be put down to that change.
    vb::Sftp settings;
    settings.host = "127.0.0.1";
    settings.port = server_.port();
    settings.user = remote::user_name();
    settings.key_path = key_.string();
    settings.host_key = server_.fingerprint();
    return settings;
  }

  // The name may contain a subfolder, but that must exist already: ofstream does not create
  // folders.
  fs::path local(const std::string& name, const std::string& content) {
    const fs::path file = files_.path / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  remote::SshServer server_;
  // Must stay below server_: members are initialised in the order declared, and this one calls
  // into the running server and adds the key to its authorized_keys.
  fs::path key_ = server_.client_key("ed25519");
  TempFolder secrets_, files_;
  vb::SecretPlaces places_;
};

TEST_F(SftpDelivery, ServerKeyIsTrustedOnlyByItsConfirmedFingerprint) {
  const std::string fingerprint = server_.fingerprint();
  // "SHA256:" is 7 characters, and a 32-byte digest in unpadded base64 is 43 (256 bits at 6 per
  // character, rounded up), which makes 50.
  ASSERT_EQ(fingerprint.size(), 50u) << fingerprint;
  // With no stored key, the error carries the fingerprint the server offered. The stored text must
  // match exactly: one trailing space already counts as a mismatch. The last row has the right
  // form and length but another value.
  struct Case {
    std::string host_key;
    vb::Result<std::string> expected;
  } cases[] = {
      {"", vb::fail("err.dest_hostkey_unknown:" + fingerprint)},
      {fingerprint, fingerprint},
      {fingerprint + " ", vb::fail("err.dest_hostkey_mismatch:" + fingerprint)},
      {"SHA256:" + std::string(43, 'A'), vb::fail("err.dest_hostkey_mismatch:" + fingerprint)},
  };
  for (const Case& c : cases) {
    vb::Sftp settings = confirmed();
    settings.host_key = c.host_key;
    EXPECT_EQ(vb::sftp_test_thread(settings, places_), c.expected) << "host_key '" << c.host_key << "'";
  }
  // Only the confirmed connection logged in: the others sent no user name.
  const std::string log = server_.log();
  std::size_t logins = 0;
  // The search result is assigned inside the condition, and ++at steps past the start of a match
  // so that the same line is not found twice.
  for (std::size_t at = 0; (at = log.find("Accepted publickey", at)) != std::string::npos; ++at) ++logins;
  EXPECT_EQ(logins, 1u) << log;
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  // First and last position are equal when the word occurs once or not at all. sshd logs
  // "Postponed" when a client offers a key it has yet to sign with, so a second one would mean
  // that another case had got as far as offering its key.
  EXPECT_EQ(log.find("Postponed"), log.rfind("Postponed")) << log;
}

TEST_F(SftpDelivery, LoginByKeyFileOrPassword) {
  // Both extra keys are authorised on the server, so a case with the locked one that fails does so
  // over its passphrase, not over the server's refusal.
  const fs::path locked = server_.client_key("ed25519", "open sesame");
  const fs::path rsa = server_.client_key("rsa");
  const fs::path stranger = files_.path / "stranger";
  // Made without client_key(), so its public half never reaches authorized_keys.
  vb::testing::run_command("ssh-keygen -q -t ed25519 -N '' -f " + stranger.string());
  // An empty key_path selects login by password. In the last case both a key and a password secret
  // are set: the key decides, and its refusal must not lead to a try with the password. Blank
  // text, such as a user of two spaces, counts as not set.
  struct Case {
    const char* what;
    std::function<void(vb::Sftp&)> change;
    std::string expected;  // the answer, or the start of the error
  } cases[] = {
      {"ed25519 key", [](vb::Sftp&) {}, "SHA256:"},
      {"RSA key, signed with rsa-sha2", [&](vb::Sftp& s) { s.key_path = rsa.string(); }, "SHA256:"},
      {"blank user", [](vb::Sftp& s) { s.user = "  "; }, "err.dest_config:user"},
      {"missing key file", [&](vb::Sftp& s) { s.key_path = (files_.path / "nothing").string(); }, "err.dest_key:"},
      {"encrypted key, no passphrase", [&](vb::Sftp& s) { s.key_path = locked.string(); }, "err.dest_key:"},
      {"encrypted key, wrong passphrase",
       [&](vb::Sftp& s) { s.key_path = locked.string(), s.key_passphrase_secret = "bad-passphrase"; }, "err.dest_key:"},
      {"encrypted key with its passphrase",
       [&](vb::Sftp& s) { s.key_path = locked.string(), s.key_passphrase_secret = "passphrase"; }, "SHA256:"},
      {"passphrase secret missing",
       [&](vb::Sftp& s) { s.key_path = locked.string(), s.key_passphrase_secret = "nosuch"; }, "err.dest_secret:nosuch"},
      {"wrong password", [](vb::Sftp& s) { s.key_path = "", s.password_secret = "wrong-password"; }, "err.dest_auth"},
      {"no password secret", [](vb::Sftp& s) { s.key_path = "", s.password_secret = " "; },
       "err.dest_config:password_secret"},
      {"key not authorised: no password attempt",
       [&](vb::Sftp& s) { s.key_path = stranger.string(), s.password_secret = "wrong-password"; }, "err.dest_auth"},
  };
  for (Case& c : cases) {
    // Each case starts from fresh settings, so changes do not pile up from one to the next.
    vb::Sftp settings = confirmed();
    c.change(settings);
    const auto result = vb::sftp_test_thread(settings, places_);
    // Success yields the fingerprint and failure the error code, so one prefix check serves both
    // outcomes. It also leaves room for varying detail after "err.dest_key:".
    const std::string text = result ? *result : result.error();
    EXPECT_TRUE(text.starts_with(c.expected)) << c.what << ": " << text;
  }
  // The log covers all the cases above. Two of them name the wrong password's secret, so if the
  // refused key were followed by a password attempt, a second "Failed password" line would appear.
  const std::string log = server_.log();
  EXPECT_EQ(log.find("not-the-password"), std::string::npos);
  // One refused password (the wrong one); the refused key made no second try.
  EXPECT_EQ(log.find("Failed password"), log.rfind("Failed password")) << log;
}

TEST_F(SftpDelivery, PuttyKeyFiles) {
  // PuTTY's forms of keys the server knows, as puttygen writes them.
  const fs::path passphrase = local("passphrase.txt", "open sesame\n");
  // Converts an OpenSSH key to a .ppk file and returns its path. The key inside stays the same, so
  // the server still knows it; `options` set the format version and the passphrase.
  const auto putty = [&](const fs::path& key, const std::string& name, const std::string& options) {
    const fs::path ppk = files_.path / name;
    vb::testing::run_command("puttygen " + key.string() + " -o " + ppk.string() + " " + options + " 2>&1");
    return ppk.string();
  };
  const fs::path rsa = server_.client_key("rsa"), ecdsa = server_.client_key("ecdsa");
  // Elements of a braced list are evaluated in order, so the calls to putty() in the upper rows
  // have written the locked files by the time the loop runs. The last three rows reuse them by
  // path, which ties their names to the ones given above.
  struct Case {
    std::string key_path;
    std::string passphrase_secret;
    std::string expected;  // the start of the answer or error
  } cases[] = {
      {putty(key_, "v3.ppk", ""), "", "SHA256:"},
      {putty(key_, "v2.ppk", "--ppk-param version=2"), "", "SHA256:"},
      {putty(key_, "v3-locked.ppk", "--new-passphrase " + passphrase.string()), "passphrase", "SHA256:"},
      {putty(key_, "v2-locked.ppk", "--ppk-param version=2 --new-passphrase " + passphrase.string()), "passphrase", "SHA256:"},
      {putty(rsa, "rsa.ppk", ""), "", "SHA256:"},
      {putty(ecdsa, "ecdsa.ppk", ""), "", "SHA256:"},
      {(files_.path / "v3-locked.ppk").string(), "bad-passphrase", "err.dest_key:"},
      {(files_.path / "v3-locked.ppk").string(), "", "err.dest_key:"},
      {(files_.path / "v2-locked.ppk").string(), "bad-passphrase", "err.dest_key:"},
  };
  // A wrong or absent passphrase must give err.dest_key, not err.dest_auth: the file cannot be
  // opened, which is a different matter from a key the server refuses.
  for (const Case& c : cases) {
    vb::Sftp settings = confirmed();
    settings.key_path = c.key_path;
    settings.key_passphrase_secret = c.passphrase_secret;
    const auto result = vb::sftp_test_thread(settings, places_);
    const std::string text = result ? *result : result.error();
    EXPECT_TRUE(text.starts_with(c.expected)) << c.key_path << " " << c.passphrase_secret << ": " << text;
  }
}

TEST_F(SftpDelivery, UnreachableServers) {
  remote::SilentListener silent;
  vb::Sftp settings = confirmed();
  // The TCP connection succeeds here, so what runs into the limit is the wait for the server's
  // first SSH bytes.
  settings.port = silent.port();
  const vb::SftpLimits limits{std::chrono::milliseconds(1500)};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(vb::sftp_test_thread(settings, places_, limits), vb::Result<std::string>(vb::fail("err.dest_unreachable:timeout")));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the limit was waited out in full. The upper one leaves room for a
  // slow machine, yet fails if the limit were applied four times in a row (6000 ms).
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::milliseconds(5000));

  // Nobody listens on this port, so the connection is refused instead of left waiting. The error
  // has the same code but must not claim a timeout.
  settings.port = remote::free_port();
  const auto refused = vb::sftp_test_thread(settings, places_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("err.dest_unreachable:")) << refused.error();
  EXPECT_NE(refused.error(), "err.dest_unreachable:timeout");

  // A host of blanks counts as missing. The port still leads nowhere, so getting err.dest_config
  // and not err.dest_unreachable shows that the settings are checked first.
  settings.host = " ";
  EXPECT_EQ(vb::sftp_test_thread(settings, places_), vb::Result<std::string>(vb::fail("err.dest_config:host")));
}

TEST_F(SftpDelivery, UploadsIntoTheFolderAroundExistingFiles) {
  fs::create_directories(server_.root() / "Scans" / "2024");
  // With scan.pdf and scan_2.pdf taken, the next free name is scan_3.pdf. Names are settled file
  // by file: scan.xml is free and keeps its name although it travels with the renamed PDF.
  std::ofstream(server_.root() / "Scans" / "2024" / "scan.pdf") << "first";
  std::ofstream(server_.root() / "Scans" / "2024" / "scan_2.pdf") << "second";
  // 200,000 bytes is well above the 32 KiB commonly sent per SFTP write, so comparing the content
  // also covers an upload made of several writes.
  const std::vector<fs::path> files{local("scan.pdf", std::string(200'000, 'p')), local("scan.xml", "<xml/>")};
  vb::Sftp settings = confirmed();
  settings.folder = "Scans/2024";

  auto items = vb::sftp_upload_thread(settings, files, places_);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0], (vb::DeliveredItem{files[0].string(), "Scans/2024/scan_3.pdf", std::nullopt}));
  EXPECT_EQ((*items)[1], (vb::DeliveredItem{files[1].string(), "Scans/2024/scan.xml", std::nullopt}));
  EXPECT_EQ(remote::read_text(server_.root() / "Scans/2024/scan_3.pdf"), std::string(200'000, 'p'));
  EXPECT_EQ(remote::read_text(server_.root() / "Scans/2024/scan.pdf"), "first");

  // The same file now takes the plain name. The full comparison below shows that the old "first"
  // was replaced.
  settings.on_exists = vb::OnExists::overwrite;
  items = vb::sftp_upload_thread(settings, {files[0]}, places_);
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ((*items)[0].target, "Scans/2024/scan.pdf");
  EXPECT_EQ(remote::read_text(server_.root() / "Scans/2024/scan.pdf"), std::string(200'000, 'p'));

  // New levels are made one by one; an empty folder means bare names.
  settings.folder = "/" + server_.root().string() + "//new/deeper/";
  items = vb::sftp_upload_thread(settings, {files[1]}, places_);
  ASSERT_TRUE(items) << items.error();
  // The folder given starts with two slashes, has two more in the middle and one at the end.
  // "//tmp/x/root//new/deeper/" must come back as "/tmp/x/root/new/deeper/scan.xml".
  EXPECT_EQ((*items)[0].target, server_.root().string() + "/new/deeper/scan.xml");
  EXPECT_TRUE(fs::exists(server_.root() / "new/deeper/scan.xml"));
  settings.folder = "";
  items = vb::sftp_upload_thread(settings, {files[1]}, places_);
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ((*items)[0].target, "scan.xml");
  // A bare name is relative to the folder the session starts in, which sshd_config sets to root().
  EXPECT_TRUE(fs::exists(server_.root() / "scan.xml"));
}

TEST_F(SftpDelivery, UploadsAtOnceNeverShareAName) {
  // Each would find scan.pdf free; only one may have it.
  vb::Sftp settings = confirmed();
  // This folder does not exist yet, so the uploads also compete to create it, and finding it
  // already made must not count as a failure.
  settings.folder = "race";
  constexpr int uploads = 4;
  std::vector<fs::path> files;
  for (int i = 0; i < uploads; ++i) {
    fs::create_directories(files_.path / std::to_string(i));
    // The subfolders 0 to 3 let four local files share the name scan.pdf. Each is filled with its
    // own letter, 'a' to 'd', so content that ended up under another upload's name would show.
    files.push_back(local(std::to_string(i) + "/scan.pdf", std::string(100'000, char('a' + i))));
  }
  // Sized before the threads start, so each thread writes to its own element and the vector never
  // reallocates. "not run" remains if a thread stored nothing.
  std::vector<vb::Delivered> results(uploads, vb::fail("not run"));
  std::vector<std::thread> threads;
  for (int i = 0; i < uploads; ++i) {
    // `i` is captured by value because the loop goes on changing it; the rest is shared and stays
    // unchanged until the threads are joined.
    threads.emplace_back([&, i] { results[i] = vb::sftp_upload_thread(settings, {files[i]}, places_); });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> targets;
  for (int i = 0; i < uploads; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error();
    const std::string target = (*results[i])[0].target;
    targets.insert(target);
    // Which upload gets which name depends on timing, so the check follows the reported target
    // instead of expecting a fixed name.
    EXPECT_EQ(remote::read_text(server_.root() / target), std::string(100'000, char('a' + i))) << target;
  }
  EXPECT_EQ(targets.size(), std::size_t(uploads));
}

TEST_F(SftpDelivery, FailuresEndTheUploadWithTheServersText) {
  std::ofstream(server_.root() / "plain") << "a file";
  vb::Sftp settings = confirmed();
  const std::vector<fs::path> files{local("scan.pdf", "pdf"), local("scan.xml", "xml")};
  // OpenSSH answers with "No such file" also when a path runs through a plain file (ENOTDIR). That
  // is why this text appears although "plain" exists, and why both folders give the same error.
  struct Case {
    std::string folder;
    std::string expected;
  } cases[] = {
      // A level that is a file counts as there; the open below it fails.
      {"plain", "err.dest_rejected:No such file: No such file"},
      {"plain/sub", "err.dest_rejected:No such file: No such file"},
  };
  for (const Case& c : cases) {
    settings.folder = c.folder;
    // Two files go in and a single error comes out: the whole result is a failure, not a list with
    // one entry per file.
    EXPECT_EQ(vb::sftp_upload_thread(settings, files, places_), vb::Delivered(vb::fail(c.expected))) << c.folder;
  }
}

TEST_F(SftpDelivery, SaveRunsReachTheKindThroughTheDispatch) {
  vb::Sftp settings = confirmed();
  // The blank key makes the answer recognisable: the error holds this server's fingerprint, so the
  // call must have gone through the SFTP code and reached the server.
  settings.host_key = "";
  const vb::DeliveryContext context{places_, "2024-03-07"};
  EXPECT_EQ(vb::send_to_destination(settings, {local("scan.pdf", "pdf")}, context),
            vb::Delivered(vb::fail("err.dest_hostkey_unknown:" + server_.fingerprint())));
  // With no files the result is an empty list, even though the host key is still unconfirmed and
  // would stop a real upload.
  EXPECT_EQ(vb::send_to_destination(settings, {}, context), vb::Delivered(std::vector<vb::DeliveredItem>{}));
}

TEST_F(SftpDelivery, SessionsEndWithTheDisconnectMessage) {
  // As OpenSSH's own client ends a session: SSH_MSG_DISCONNECT, reason 11
  // (by application), which sshd logs as "Received disconnect"; a session
  // that only closes its socket is logged as "Connection closed".
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder home;
  // HOME points to a temporary folder, so whatever the program keeps below it stays away from the
  // tester's own files.
  CommandRunner runner({"HOME=" + home.path.string()});
  // Used for both the save and the connection test, which makes two logins on the same server.
  const nlohmann::json dest = {{"type", "sftp"},        {"host", "127.0.0.1"},
                               {"port", server_.port()}, {"user", remote::user_name()},
                               {"key_path", key_.string()}, {"host_key", server_.fingerprint()},
                               {"folder", "in"}};
  // The scan has to come first: it provides the page that the save below refers to as id 1.
  const auto scanned = runner.answer(
      runner.send("scan", {{"device", sim.base()}, {"profile", {{"resolution", 150}, {"color", "RGB24"}}}}));
  ASSERT_TRUE(scanned && (*scanned)["ok"].get<bool>());
  const nlohmann::json profile = {{"resolution", 150}, {"color", "RGB24"}, {"folder", (home.path / "out").string()},
                                  {"destinations", nlohmann::json::array({dest})}};
  const auto saved = runner.answer(runner.send(
      "save", {{"pages", nlohmann::json::array({{{"id", 1}}})}, {"profile", profile}, {"name", "scan"}, {"stamp", "120000"}}));
  ASSERT_TRUE(saved && (*saved)["ok"].get<bool>()) << (saved ? saved->dump() : "");
  // The save's own "ok" is not enough: each destination has an entry in "sent" with its own
  // result.
  ASSERT_TRUE((*saved)["value"]["sent"][0]["ok"].get<bool>()) << saved->dump();
  EXPECT_TRUE(fs::exists(server_.root() / "in" / "scan.pdf"));
  const auto tested = runner.answer(runner.send("dest_test", {{"dest", dest}}));
  ASSERT_TRUE(tested && (*tested)["ok"].get<bool>()) << (tested ? tested->dump() : "");

  // sshd writes its log as the session ends, a moment after the client.
  // Each session that logged in (the upload, then the test) ends with the
  // message; none is merely closed.
  const auto sessions = [this] {
    std::vector<std::string> ports;
    const std::string log = server_.log();
    for (std::size_t at = 0; (at = log.find("Accepted publickey for ", at)) != std::string::npos; ++at) {
      const std::size_t port = log.find(" port ", at) + 6;
      ports.push_back(log.substr(port, log.find(' ', port) - port));
    }
    return ports;
  };
  std::string log;
  // Waits up to about five seconds (50 times 100 ms). The search starts at the newest login, so
  // the upload's disconnect message cannot stand in for that of the test. Before there is a login,
  // rfind gives npos, the search finds nothing and the loop goes on.
  for (int attempt = 0; attempt < 50; ++attempt) {
    log = server_.log();
    if (log.find("Received disconnect", log.rfind("Accepted publickey")) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto ports = sessions();
  ASSERT_EQ(ports.size(), 2u) << log;
  for (const std::string& port : ports) {
    // The colon after the port ends the number, so 4012 cannot match a line about 40122; the 11 is
    // the reason code.
    EXPECT_NE(log.find("Received disconnect from 127.0.0.1 port " + port + ":11:"), std::string::npos) << log;
    // Looks for the ports of logged-in sessions only, because the start-up probe also closes its
    // connection without a disconnect message.
    EXPECT_EQ(log.find("Connection closed by 127.0.0.1 port " + port), std::string::npos) << log;
  }
}

}  // namespace
