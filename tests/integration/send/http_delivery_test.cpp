// Paperless-ngx and WebDAV through the command runner: saves from the
// simulated scanner, destination tests and the Paperless-ngx lists, against
// the Paperless-ngx double and a private Apache with mod_dav.
#include <gtest/gtest.h>

#include <fstream>

#include "integration/escl/escl_sim_process.hpp"
#include "integration/scan/command_runner.hpp"
#include "integration/send/apache_server.hpp"
#include "integration/send/paperless_double_process.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using vb::testing::TempFolder;

// A runner whose secrets go to the fallback file of its own folders.
struct Session {
  TempFolder home;
  int saves = 0;
  CommandRunner runner{{"HOME=" + home.path.string(), "XDG_CONFIG_HOME=" + (home.path / "config").string(),
                        "XDG_DATA_HOME=" + (home.path / "data").string(),
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"}};

  json call(const std::string& command, const json& args) {
    const auto answer = runner.answer(runner.send(command, args));
    return answer ? *answer : json{{"ok", false}, {"error", "no answer"}};
  }
  void secret(const std::string& name, const std::string& value) {
    ASSERT_TRUE(call("secret_set", {{"id", name}, {"value", value}})["ok"].get<bool>());
  }
  // Scans and saves `pages` (ids, 0 between documents) under `name`, each
  // save into a folder of its own so its files keep their names.
  json save(const EsclSim& sim, const json& pages, const std::string& name, const json& destinations) {
    const json scanned = call("scan", {{"device", sim.base()}, {"profile", {{"resolution", 150}, {"color", "RGB24"}}}});
    if (!scanned["ok"].get<bool>()) return scanned;
    return call("save", {{"pages", pages},
                         {"profile", {{"resolution", 150}, {"color", "RGB24"}, {"folder", (home.path / ("out" + std::to_string(++saves))).string()},
                                      {"destinations", destinations}}},
                         {"name", name},
                         {"stamp", "120000"}});
  }
  // The error of a rejected answer, or "=" followed by the answered value.
  std::string outcome(const std::string& command, const json& args) {
    const json answer = call(command, args);
    if (!answer["ok"].get<bool>()) return answer["error"].get<std::string>();
    return std::string("=").append(answer["value"].dump());
  }
};

json paperless(const std::string& url, json more = json::object()) {
  json dest = {{"type", "paperless"}, {"url", url}, {"token_secret", "tok"}};
  dest.update(more);
  return dest;
}

std::vector<json> requests_to(const std::vector<json>& log, const std::string& path) {
  std::vector<json> found;
  for (const json& r : log) {
    if (r["path"] == path) found.push_back(r);
  }
  return found;
}

TEST(HttpDelivery, PaperlessUploadsPollsAndRefuses) {
  EsclSim sim({"--feeder-pages", "2", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  PaperlessDouble plain(json{{"token", "tok"}});
  PaperlessDouble mangled({{"token", "tok"},
                           {"upload_reply", " \"abc-1\" "},
                           {"task_replies", {"[]", R"([{"status":"success","related_document":"+42"}])"}}});
  PaperlessDouble failing({{"token", "tok"}, {"task_replies", {R"([{"status":"FAILURE","result":"dup"}])"}}});
  PaperlessDouble quiet(json{{"token", "tok"}});
  Session session;
  session.secret("tok", "tok");
  session.secret("bad", "abc\r\nX-Injected: 1");
  const json destinations = json::array({
      paperless(" " + plain.base() + "// ", {{"title", "{name}"}, {"archive_serial_number", 100}, {"tags", {3, 3, 7}},
                                             {"correspondent", 5}, {"wait", true}, {"wait_secs", 5}}),
      paperless(mangled.base(), {{"wait", true}, {"wait_secs", 5}}),
      paperless(failing.base(), {{"wait", true}}),
      paperless(quiet.base(), {{"wait", false}}),
      paperless(quiet.base(), {{"token_secret", "bad"}}),
      paperless(quiet.base(), {{"token_secret", "  "}}),
      paperless(quiet.base(), {{"token_secret", "missing"}}),
      paperless(quiet.base(), {{"archive_serial_number", 18446744073709551615ull}}),
      paperless("HTTPS://h"),
  });
  const json saved = session.save(sim, json::array({{{"id", 1}}, {{"id", 0}}, {{"id", 2}}}), "scan", destinations);
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  const json& files = saved["value"]["files"];
  ASSERT_EQ(files.size(), 2u) << saved.dump();
  const json& sent = saved["value"]["sent"];

  ASSERT_TRUE(sent[0]["ok"].get<bool>()) << sent[0].dump();
  EXPECT_EQ(sent[0]["items"][0]["document_id"], 101);
  const auto uploads = requests_to(plain.requests(), "/api/documents/post_document/");
  ASSERT_EQ(uploads.size(), 2u);
  const json first_parts = uploads[0]["parts"];
  ASSERT_EQ(first_parts.size(), 7u) << first_parts.dump();
  EXPECT_EQ(first_parts[0]["name"], "document");
  EXPECT_EQ(first_parts[0]["filename"], "scan_001.pdf");
  EXPECT_EQ(first_parts[0]["content_type"], "application/pdf");
  EXPECT_EQ(first_parts[0]["size"], fs::file_size(files[0].get<std::string>()));
  std::vector<std::pair<std::string, std::string>> texts;
  for (std::size_t i = 1; i < first_parts.size(); ++i) texts.emplace_back(first_parts[i]["name"], first_parts[i]["value"]);
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{{"title", "scan_001"}, {"correspondent", "5"},
                                                                     {"archive_serial_number", "100"}, {"tags", "3"},
                                                                     {"tags", "3"}, {"tags", "7"}}));
  EXPECT_EQ(uploads[1]["parts"][3]["value"], "101");
  for (const json& r : plain.requests()) {
    EXPECT_EQ(r["headers"]["Authorization"], "Token tok");
    EXPECT_TRUE(r["path"].get<std::string>().starts_with("/api/")) << r.dump();
  }

  EXPECT_EQ(sent[1]["items"][0], (json{{"file", files[0]}, {"target", "abc-1"}, {"document_id", 42}}));
  EXPECT_EQ(requests_to(mangled.requests(), "/api/tasks/")[0]["target"], "/api/tasks/?task_id=abc-1");
  EXPECT_EQ(sent[2]["error"], "err.dest_rejected:dup");
  EXPECT_EQ(requests_to(failing.requests(), "/api/documents/post_document/").size(), 1u);
  EXPECT_EQ(sent[3]["items"][1]["document_id"], nullptr);
  // Only the two uploads of the destination without waiting: the refused
  // settings sent nothing.
  EXPECT_EQ(quiet.requests().size(), 2u);
  const std::vector<std::string> refusals{"err.dest_config:token_secret", "err.dest_config:token_secret",
                                          "err.dest_secret:missing", "err.dest_config:archive_serial_number",
                                          "err.dest_config:url"};
  for (std::size_t i = 0; i < refusals.size(); ++i) EXPECT_EQ(sent[4 + i]["error"], refusals[i]) << i;
}

TEST(HttpDelivery, PaperlessTestsAndLists) {
  PaperlessDouble server(
      {{"token", "tok"},
       {"x_version", "2.3.1"},
       {"lists", {{"tags", 250}}},
       {"replies",
        {{"GET /api/correspondents/", {{{"status", 204}, {"body", ""}}}},
         {"GET /api/document_types/", {{{"body", R"({"results":[{"id":"x","name":"a"}],"next":null})"}}}}}}});
  PaperlessDouble odd_version({{"token", "tok"}, {"x_version", "2.3.1\xC3\xA4"}});
  PaperlessDouble failing(
      {{"token", "tok"},
       {"replies",
        {{"GET /api/documents/",
          {{{"status", 500}, {"body", "     " + std::string(300, 'x')}},
           {{"status", 500}, {"body", "Fehler: ung\xC3\xBCltig"}, {"latin1", true},
            {"content_type", "text/plain; charset=ISO-8859-1"}},
           {{"status", 403}, {"body", "no"}}}}}}});
  Session session;
  session.secret("tok", "tok");
  session.secret("wrong", "nope");
  const struct {
    json dest;
    std::string outcome;  // "=" + answer, or the error (a prefix when it ends in ':')
  } tests[] = {
      {paperless(server.base()), "=\"2.3.1\""},
      {paperless(odd_version.base()), "=\"\""},
      {paperless(server.base(), {{"token_secret", "wrong"}}), "err.dest_auth"},
      {paperless(failing.base()), "err.dest_http:500:" + std::string(195, 'x')},
      {paperless(failing.base()), "err.dest_http:500:Fehler: ung\xC3\xBCltig"},
      {paperless(failing.base()), "err.dest_auth"},
      {paperless("http://127.0.0.1:1"), "err.dest_unreachable:"},
      {paperless("https://"), "err.dest_config:url"},
      {paperless(""), "err.dest_config:url"},
  };
  for (const auto& t : tests) {
    const std::string got = session.outcome("dest_test", {{"dest", t.dest}});
    if (t.outcome.ends_with(':')) {
      EXPECT_TRUE(got.starts_with(t.outcome)) << got;
      EXPECT_NE(got, "err.dest_unreachable:timeout");
    } else {
      EXPECT_EQ(got, t.outcome) << t.dest.dump();
    }
  }
  EXPECT_EQ(requests_to(server.requests(), "/api/documents/")[0]["target"], "/api/documents/?page_size=1");

  const json tags = session.call("paperless_list", {{"dest", paperless(server.base())}, {"kind", "tags"}});
  ASSERT_TRUE(tags["ok"].get<bool>()) << tags.dump();
  ASSERT_EQ(tags["value"].size(), 250u);
  EXPECT_EQ(tags["value"][249], (json{{"id", 250}, {"name", "tags 250"}}));
  std::vector<std::string> pages;
  for (const json& r : requests_to(server.requests(), "/api/tags/")) pages.push_back(r["target"]);
  EXPECT_EQ(pages, (std::vector<std::string>{"/api/tags/?page_size=100&page=1", "/api/tags/?page_size=100&page=2",
                                             "/api/tags/?page_size=100&page=3"}));
  const struct {
    json dest;
    std::string kind;
    std::string error;
  } refused[] = {
      {paperless(""), "Tags", "err.dest_config:Tags"},
      {{{"type", "web_dav"}, {"url", server.base()}}, "tags", "err.dest_config:type"},
      {paperless(server.base()), "correspondents", "err.dest_http:200:"},
      {paperless(server.base()), "document_types", "err.dest_http:200:invalid type: string \"x\", expected u64"},
  };
  for (const auto& r : refused) {
    const std::string got = session.outcome("paperless_list", {{"dest", r.dest}, {"kind", r.kind}});
    EXPECT_TRUE(got.starts_with(r.error)) << got;
  }
}

TEST(HttpDelivery, PaperlessListsAreBoundedAsAWhole) {
  // Servers whose pages never end: a list is read up to 1000 pages, 100 000
  // entries and 64 MiB, and a page is measured before it is parsed.
  std::string values_page(R"({"results":[],"next":null,"padding":[0)");
  values_page.resize(values_page.size() + 2 * 600'000, '0');
  for (std::size_t i = values_page.size() - 2 * 600'000; i < values_page.size(); i += 2) values_page[i] = ',';
  values_page += "]}";
  // Two pages of 50 000: exactly as many entries as a list may hold.
  const auto half = [](const char* next) {
    std::string body = R"({"next":)" + std::string(next) + R"(,"results":[)";
    for (int i = 1; i <= 50'000; ++i) body.append(i == 1 ? "" : ",").append(R"({"id":)").append(std::to_string(i)).append(R"(,"name":"t"})");
    return json{{"body", body + "]}"}};
  };
  const struct {
    const char* what;
    json config;
    std::string outcome;  // the error, or "=" and the number of entries
    std::size_t requests;
  } cases[] = {
      {"two pages of 50 000", {{"replies", {{"GET /api/tags/", {half(R"("p2")"), half("null")}}}}}, "=100000", 2},
      {"10 MiB pages", {{"endless", {{"entries", 100}, {"name_bytes", 100 << 10}}}},
       "err.dest_http:200:the list is larger than 64 MiB", 7},
      {"one page of 150 000", {{"endless", {{"entries", 150'000}}}},
       "err.dest_http:200:the list holds more than 100000 entries", 1},
      {"pages of 30 000", {{"endless", {{"entries", 30'000}}}},
       "err.dest_http:200:the list holds more than 100000 entries", 4},
      {"a page of 600 000 values", {{"replies", {{"GET /api/tags/", {{{"body", values_page}}}}}}},
       "err.dest_http:200:a page holds more than 500000 values", 1},
  };
  for (const auto& c : cases) {
    json config = c.config;
    config["token"] = "tok";
    PaperlessDouble server(config);
    Session session;
    session.secret("tok", "tok");
    const json answer = session.call("paperless_list", {{"dest", paperless(server.base())}, {"kind", "tags"}});
    const std::string got = answer["ok"].get<bool>() ? std::string("=").append(std::to_string(answer["value"].size()))
                                                     : answer["error"].get<std::string>();
    EXPECT_EQ(got, c.outcome) << c.what;
    EXPECT_EQ(requests_to(server.requests(), "/api/tags/").size(), c.requests) << c.what;
    const long peak_kib = session.runner.peak_memory_kib();
    EXPECT_GT(peak_kib, 0) << c.what;
    EXPECT_LT(peak_kib, 200 * 1024) << c.what;
  }
}

TEST(HttpDelivery, IdsTheWindowCannotHoldExactly) {
  // JavaScript numbers hold integers exactly up to 2^53 - 1: larger ids are
  // never offered, and a profile the window stored with such an id (written
  // back as a floating-point number) still scans.
  PaperlessDouble server(
      {{"token", "tok"},
       {"replies",
        {{"GET /api/tags/",
          {{{"body", R"({"next":null,"results":[{"id":1,"name":"a"},{"id":18446744073709551615,"name":"max"},)"
                     R"({"id":9007199254740992,"name":"2^53"},{"id":9007199254740991,"name":"edge"},)"
                     R"([2,"b"]]})"}}}}}}});
  Session session;
  session.secret("tok", "tok");
  const json tags = session.call("paperless_list", {{"dest", paperless(server.base())}, {"kind", "tags"}});
  ASSERT_TRUE(tags["ok"].get<bool>()) << tags.dump();
  EXPECT_EQ(tags["value"], json::parse(R"([{"id":1,"name":"a"},{"id":9007199254740991,"name":"edge"},{"id":2,"name":"b"}])"));

  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  const std::string url = server.base();
  const auto profile = [&](const std::string& ids) {
    return R"({"resolution":150,"color":"RGB24","folder":")" + (session.home.path / "out").string() +
           R"(","destinations":[{"type":"paperless","url":")" + url + R"(","token_secret":"tok",)" + ids + "}]}";
  };
  const struct {
    const char* ids;
    std::string scan;  // "" when the scan is accepted, else the start of its error
    std::string sent;  // the delivery's error, or "" when the file went out
  } cases[] = {
      {R"("correspondent":1.8446744073709552e+19,"tags":[3])", "", "err.dest_config:correspondent"},
      {R"("tags":[3,18446744073709552000],"storage_path":5)", "", "err.dest_config:tags"},
      {R"("document_type":9007199254740991,"tags":[3])", "", ""},
      {R"("correspondent":"7")", "invalid args `profile` for command `scan`: ", ""},
      {R"("tags":[-1])", "invalid args `profile` for command `scan`: ", ""},
  };
  std::size_t uploads = 0;
  int page_id = 0;
  for (const auto& c : cases) {
    const auto scanned =
        session.runner.answer(session.runner.send_line(R"({"cmd":"scan","args":{"device":")" + sim.base() +
                                                       R"(","profile":)" + profile(c.ids) + "}}"));
    ASSERT_TRUE(scanned) << c.ids;
    if (!c.scan.empty()) {
      ASSERT_FALSE((*scanned)["ok"].get<bool>()) << c.ids;
      EXPECT_TRUE((*scanned)["error"].get<std::string>().starts_with(c.scan)) << scanned->dump();
      continue;
    }
    ASSERT_TRUE((*scanned)["ok"].get<bool>()) << c.ids << scanned->dump();
    const auto saved = session.runner.answer(session.runner.send_line(
        R"({"cmd":"save","args":{"pages":[{"id":)" + std::to_string(++page_id) +
        R"(}],"name":"scan","stamp":"120000","profile":)" + profile(c.ids) + "}}"));
    ASSERT_TRUE(saved && (*saved)["ok"].get<bool>()) << c.ids << (saved ? saved->dump() : "");
    const json& sent = (*saved)["value"]["sent"][0];
    EXPECT_EQ(sent.value("error", ""), c.sent) << sent.dump();
    if (c.sent.empty()) ++uploads;
  }
  // Only the exact ids went out.
  const auto posted = requests_to(server.requests(), "/api/documents/post_document/");
  ASSERT_EQ(posted.size(), uploads);
  std::vector<std::pair<std::string, std::string>> texts;
  for (const json& part : posted[0]["parts"]) {
    if (part.contains("value")) texts.emplace_back(part["name"], part["value"]);
  }
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{{"document_type", "9007199254740991"},
                                                                     {"tags", "3"}}))
      << posted[0].dump();
}

json webdav(const std::string& url, json more = json::object()) {
  json dest = {{"type", "web_dav"}, {"url", url}, {"user", "scanner"}, {"password_secret", "dav"}};
  dest.update(more);
  return dest;
}

// The status and method of each request after the first `skip`, with the
// target: "409 MKCOL /dav/a/b/c".
std::vector<std::string> exchanges(const ApacheServer& apache, std::size_t skip) {
  std::vector<std::string> lines;
  const auto all = apache.requests();
  for (std::size_t i = skip; i < all.size(); ++i) lines.push_back(all[i].substr(0, all[i].find(" HTTP/")));
  return lines;
}

TEST(HttpDelivery, WebDavFoldersNamesAndLogins) {
  ApacheServer apache("scanner", "s3cret");
  ASSERT_TRUE(apache.running());
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  Session session;
  session.secret("dav", "s3cret");
  session.secret("wrongdav", "nope");
  const json one = json::array({{{"id", 1}}});
  const std::string folder = apache.http() + "/dav/a/b/c/";
  const std::string name = "Rechnung M\xC3\xA4rz #1";

  json saved = session.save(sim, one, name, json::array({webdav(folder)}));
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  const std::string encoded = apache.http() + "/dav/a/b/c/Rechnung%20M%C3%A4rz%20%231.pdf";
  EXPECT_EQ(saved["value"]["sent"][0]["items"][0]["target"], encoded) << saved.dump();
  EXPECT_EQ(exchanges(apache, 0), (std::vector<std::string>{"409 MKCOL /dav/a/b/c", "409 MKCOL /dav/a/b",
                                                            "201 MKCOL /dav/a", "201 MKCOL /dav/a/b",
                                                            "201 MKCOL /dav/a/b/c",
                                                            "201 PUT /dav/a/b/c/Rechnung%20M%C3%A4rz%20%231.pdf"}));
  const fs::path stored = apache.root() / "dav/a/b/c" / (name + ".pdf");
  ASSERT_TRUE(fs::exists(stored));

  std::size_t seen = apache.requests().size();
  saved = session.save(sim, one, name, json::array({webdav(folder), webdav(folder, {{"on_exists", "overwrite"}})}));
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  EXPECT_EQ(saved["value"]["sent"][0]["items"][0]["target"], apache.http() + "/dav/a/b/c/Rechnung%20M%C3%A4rz%20%231_2.pdf");
  EXPECT_EQ(saved["value"]["sent"][1]["items"][0]["target"], encoded);
  EXPECT_EQ(exchanges(apache, seen), (std::vector<std::string>{"405 MKCOL /dav/a/b/c",
                                                               "412 PUT /dav/a/b/c/Rechnung%20M%C3%A4rz%20%231.pdf",
                                                               "201 PUT /dav/a/b/c/Rechnung%20M%C3%A4rz%20%231_2.pdf",
                                                               "405 MKCOL /dav/a/b/c",
                                                               "204 PUT /dav/a/b/c/Rechnung%20M%C3%A4rz%20%231.pdf"}));

  const std::string with_password = "http://scanner:s3cret@" + apache.http().substr(7) + "/dav/in";
  seen = apache.requests().size();
  saved = session.save(sim, one, "scan",
                       json::array({webdav(folder, {{"password_secret", "wrongdav"}}), webdav(folder, {{"user", ""}}),
                                    webdav(with_password, {{"user", ""}, {"password_secret", ""}}),
                                    webdav("http://scanner:s3cret@127.0.0.1:1/dav"),
                                    webdav(apache.https() + "/dav/tls"),
                                    webdav(apache.https() + "/dav/tls", {{"insecure", true}})}));
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  const json& sent = saved["value"]["sent"];
  EXPECT_EQ(sent[0]["error"], "err.dest_auth");
  EXPECT_EQ(sent[1]["error"], "err.dest_auth");
  EXPECT_EQ(sent[2]["items"][0]["target"], "http://scanner@" + apache.http().substr(7) + "/dav/in/scan.pdf") << sent[2].dump();
  EXPECT_TRUE(sent[3]["error"].get<std::string>().starts_with("err.dest_unreachable:")) << sent[3].dump();
  EXPECT_TRUE(sent[4]["error"].get<std::string>().starts_with("err.dest_cert:")) << sent[4].dump();
  EXPECT_TRUE(sent[5]["ok"].get<bool>()) << sent[5].dump();
  EXPECT_EQ(saved.dump().find("s3cret"), std::string::npos);
  for (const std::string& line : session.runner.raw_lines) EXPECT_EQ(line.find("s3cret"), std::string::npos);
  // No Authorization header from the destination without a user.
  const auto all = apache.requests();
  ASSERT_GT(all.size(), seen + 1);
  EXPECT_TRUE(all[seen + 1].ends_with("HTTP/1.1 -")) << all[seen + 1];
}

TEST(HttpDelivery, DestinationTests) {
  ApacheServer apache("scanner", "s3cret");
  ASSERT_TRUE(apache.running());
  fs::create_directories(apache.root() / "dav/there");
  TempFolder temp;
  Session session;
  session.secret("dav", "s3cret");
  const struct {
    json dest;
    std::string outcome;
  } tests[] = {
      {webdav(apache.http() + "/dav/missing/"), "=\"\""},
      {webdav(apache.http() + "/dav/there"), "=\"\""},
      {webdav(apache.http() + "/plain"), "err.dest_http:405:"},
      {{{"type", "folder"}, {"path", "  "}}, "err.dest_config:path"},
      {{{"type", "folder"}, {"path", (temp.path / "new/nested").string()}}, "=\"\""},
      {{{"type", "printer"}, {"name", "nosuch"}}, "=\"\""},
      {{{"type", "program"}, {"path", "/nonexistent"}}, "=\"\""},
      {{{"type", "mail"}}, "=\"\""},
  };
  for (const auto& t : tests) {
    const std::string got = session.outcome("dest_test", {{"dest", t.dest}});
    if (t.outcome.ends_with(':')) EXPECT_TRUE(got.starts_with(t.outcome) && got.size() > t.outcome.size()) << got;
    else EXPECT_EQ(got, t.outcome) << t.dest.dump();
  }
  EXPECT_FALSE(fs::exists(apache.root() / "dav/missing"));
  EXPECT_TRUE(fs::is_directory(temp.path / "new/nested"));
  const auto lines = exchanges(apache, 0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "404 PROPFIND /dav/missing");
  EXPECT_EQ(lines[1], "207 PROPFIND /dav/there");
}

}  // namespace
