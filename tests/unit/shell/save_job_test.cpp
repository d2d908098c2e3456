/*
 * Runs the `save` command from JSON arguments to its answer and checks the files, events and
 * delivery reports it leaves. The harness stores pages in a real session, sends the request
 * through the dispatcher and blocks until the answer arrives. An id of 0 in the page list is a
 * separator that starts a new document. The tests cover naming, splitting, refusals before
 * writing, failure part-way and delivery to destinations. The last test checks how a chosen path
 * becomes a folder and a base name.
 */
#include "shell/save_job.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "imaging/codec.hpp"
#include "shell/blocking_pool.hpp"
#include "shell/commands.hpp"
#include "shell/session.hpp"
#include "test_app.hpp"

namespace fs = std::filesystem;

namespace {

using vb::Answer;
using vb::Json;
using vb::testing::TempFolder;
using vb::testing::TestApp;

// A save through the real command table, against a session holding pages
// made in code and an output folder of the test.
struct SaveHarness {
  // Members are destroyed in reverse order, so the dispatcher and pool go before the session and
  // app they work with, and the temporary folder goes last.
  TempFolder temp;
  TestApp app;
  vb::Session session{temp.path() / "pages"};
  vb::BlockingPool pool;
  vb::Dispatcher dispatcher{vb::command_table(), app, pool};
  // Not created here, so a test can tell from its absence that a refused save wrote nothing.
  fs::path out = temp.path() / "out";

  SaveHarness() {
    // The session accepts a path that does not exist yet, but the folder must be there before the
    // first page is stored.
    fs::create_directories(temp.path() / "pages");
    app.page_session = &session;
    app.folders.roaming_app_data = temp.path() / "config";
    app.folders.local_app_data = temp.path() / "data";
    app.folders.profile = temp.path();
  }

  // Session ids start at 1, which leaves 0 free to mean a separator.
  std::uint32_t page(std::vector<vb::BarcodeHit> barcodes = {}) {
    const vb::Image image = *vb::make_image(40, 60, vb::PixelFormat::rgb8, 200);
    return *session.store(vb::PageKind::Color, 300, std::move(barcodes), *vb::encode_jpeg(image, 80, false, 300));
  }

  // The output folder is forced into the profile, so no test can write elsewhere by default.
  // Entries in `extra` are applied last and replace arguments of the same name.
  Answer save(Json pages, Json profile, Json extra = Json::object()) {
    profile["folder"] = out.string();
    Json args = {{"pages", std::move(pages)}, {"profile", std::move(profile)}, {"name", "Scan"}, {"stamp", "093015"}};
    for (auto& [key, value] : extra.items()) args[key] = value;
    // The callback may run on a pool thread. Waiting on the future also keeps the promise and the
    // captured references alive until the answer is in.
    std::promise<Answer> promise;
    auto answer = promise.get_future();
    EXPECT_TRUE(dispatcher.dispatch_command("save", args, [&](Answer a) { promise.set_value(std::move(a)); }));
    return answer.get();
  }

  // Dereferences the answer unchecked, so callers first assert that it holds a value.
  std::vector<std::string> names(const Answer& answer) const {
    std::vector<std::string> result;
    for (const auto& file : (*answer)["files"]) result.push_back(fs::path(file.get<std::string>()).filename().string());
    return result;
  }
};

Json ids(std::initializer_list<std::uint32_t> list) {
  Json pages = Json::array();
  for (std::uint32_t id : list) pages.push_back({{"id", id}});
  return pages;
}

TEST(SaveJob, CounterRuleAroundAnExistingFile) {
  SaveHarness h;
  const auto a = h.page(), b = h.page(), c = h.page();
  fs::create_directories(h.out);
  std::ofstream(h.out / "Scan_002.pdf") << "kept";
  // Two separators make three documents, numbered from 001. The taken name gets ` (2)` and the
  // counter does not skip ahead, so the third document is still 003.
  const Answer answer = h.save(ids({a, 0, b, 0, c}), {{"file_type", "pdf"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(h.names(answer), (std::vector<std::string>{"Scan_001.pdf", "Scan_002 (2).pdf", "Scan_003.pdf"}));
  std::ifstream kept(h.out / "Scan_002.pdf");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "kept");
  // The order of keys is part of the checked answer.
  EXPECT_EQ((*answer).begin().key(), "files");
}

TEST(SaveJob, BarcodeNamesStayInsideTheFolder) {
  SaveHarness h;
  const auto code = [](const char* text) { return std::vector<vb::BarcodeHit>{{text, "qr_code", 0, 0, 1, 1}}; };
  const auto p1 = h.page(code("INV/2024:17")), p2 = h.page(code("con")), p3 = h.page(code("../../x")),
             p4 = h.page(code("/etc/passwd"));
  // Slashes and colons turn into underscores. `../../x` first becomes `.._.._x` and then loses its
  // leading dots. `con` is a reserved device name on Windows, hence the underscore in front.
  const Answer answer = h.save(ids({p1, p2, p3, p4}), {{"split", "barcode"}, {"barcode_filename", true}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(h.names(answer), (std::vector<std::string>{"INV_2024_17.pdf", "_con.pdf", "_.._x.pdf", "_etc_passwd.pdf"}));
  for (const auto& file : (*answer)["files"]) EXPECT_EQ(fs::path(file.get<std::string>()).parent_path(), h.out);

  // The same barcode twice under "overwrite": the run never replaces its own file.
  const auto x1 = h.page(code("X")), x2 = h.page(code("X"));
  const Answer twice = h.save(ids({x1, x2}), {{"split", "barcode"}, {"barcode_filename", true}, {"on_exists", "overwrite"}});
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(h.names(twice), (std::vector<std::string>{"X.pdf", "X (2).pdf"}));
}

TEST(SaveJob, SplitEveryThreePagesRestartsAtSeparators) {
  SaveHarness h;
  std::vector<std::uint32_t> p;
  for (int i = 0; i < 6; ++i) p.push_back(h.page());
  // The separator closes a document of two pages, the count starts again for the next three, and
  // the last page stands alone. Without the separator, six pages would give two documents.
  const Answer answer = h.save(ids({p[0], p[1], 0, p[2], p[3], p[4], p[5]}), {{"split", "pages"}, {"split_pages", 3}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(h.names(answer), (std::vector<std::string>{"Scan_001.pdf", "Scan_002.pdf", "Scan_003.pdf"}));
}

TEST(SaveJob, RefusalsBeforeAnythingIsWritten) {
  SaveHarness h;
  const auto a = h.page();
  // The request asks for text output but supplies no recognised text.
  EXPECT_EQ(h.save(ids({a}), {{"file_type", "txt"}}).error(), "err.ocr_missing");
  const Answer secret = h.save(ids({a}), {{"pdf_security", {{"user_password_secret", "missing-name"}}}});
  // The error carries the name of the secret that was not found.
  EXPECT_EQ(secret.error(), "err.dest_secret:missing-name");
  EXPECT_FALSE(fs::exists(h.out));
  // Built by hand because `ids` takes only whole numbers. The message names both the argument and
  // the command around the reader's own text.
  EXPECT_EQ(h.save(Json::array({{{"id", 1.5}}}), Json::object()).error(),
            "invalid args `pages` for command `save`: invalid type: floating point `1.5`, expected u32");
}

TEST(SaveJob, MissingPageKeepsEarlierDocumentsAndDeliversNothing) {
  SaveHarness h;
  const auto a = h.page();
  // Page `a` forms the first document and the unknown id 999 the second, so the failure comes
  // after one file has been written.
  const Answer answer = h.save(ids({a, 0, 999}), {{"after_save", "folder"}, {"destinations", Json::array({{{"type", "mail"}}})}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "err.page_missing");
  EXPECT_TRUE(fs::exists(h.out / "Scan_001.pdf"));
  // No destination was announced, although one was configured.
  EXPECT_TRUE(h.app.events.empty());
}

TEST(SaveJob, DestinationsAreAnnouncedInOrderAndAFailureStopsNone) {
  SaveHarness h;
  const auto a = h.page();
  const fs::path copies = h.temp.path() / "copies";
  // The faulty destination, with a blank path, is in the middle, so the third one shows that
  // delivery went on after a failure.
  const Json destinations = Json::array({{{"type", "folder"}, {"path", copies.string()}},
                                         {{"type", "folder"}, {"path", "   "}},
                                         {{"type", "program"}, {"path", "true"}, {"wait", true}}});
  const Answer answer = h.save(ids({a}), {{"destinations", destinations}, {"xml_sidecar", true}});
  ASSERT_TRUE(answer) << answer.error();
  // A single document gets no counter. The sidecar is a second file, so a destination that works
  // reports two items.
  EXPECT_EQ(h.names(answer), (std::vector<std::string>{"Scan.pdf", "Scan.xml"}));
  ASSERT_EQ(h.app.events.size(), 3u);
  // The payload is the destination's position in the list, and the failing one is announced as
  // well.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(h.app.events[i], std::make_pair(std::string("save-dest"), Json(i)));
  const auto& sent = (*answer)["sent"];
  ASSERT_EQ(sent.size(), 3u);
  const std::string pdf = (h.out / "Scan.pdf").string(), xml = (h.out / "Scan.xml").string();
  // The whole text is compared, key order included. Paths are spliced in unescaped, so they must
  // hold no character that JSON escapes.
  EXPECT_EQ(sent[0].dump(), R"({"ok":true,"error":"","items":[{"file":")" + pdf + R"(","target":")" +
                                (copies / "Scan.pdf").string() + R"(","document_id":null},{"file":")" + xml +
                                R"(","target":")" + (copies / "Scan.xml").string() + R"(","document_id":null}]})");
  EXPECT_EQ(sent[1].dump(), R"({"ok":false,"error":"err.dest_config:path","items":[]})");
  EXPECT_TRUE(sent[2]["ok"].get<bool>()) << sent[2].dump();
  // For a program, the target is the program itself and not a copied file.
  EXPECT_EQ(sent[2]["items"][1]["target"], "true");
  EXPECT_TRUE(fs::exists(copies / "Scan.xml"));
}

TEST(SaveJob, SeparatorsOnlyWriteNothingAndStillReportDestinations) {
  SaveHarness h;
  // With no document to send, the mail destination reports success and an empty item list.
  const Answer answer = h.save(ids({0, 0}), {{"destinations", Json::array({{{"type", "mail"}}})}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE((*answer)["files"].empty());
  EXPECT_EQ((*answer)["sent"][0].dump(), R"({"ok":true,"error":"","items":[]})");
}

TEST(SaveTarget, SaveAsPathGivesFolderAndWholeName) {
  // The name has dots in it; treating `.2026_14-30-00` as an extension would cut the date short.
  const auto target = vb::save_target("/default", "Scan", "/home/u/Scan_19.12.2026_14-30-00");
  EXPECT_EQ(target.folder, "/home/u");
  EXPECT_EQ(target.base_name, "Scan_19.12.2026_14-30-00");
  // `/` and `a/..` end in no usable file name, so the default name is kept; for `/` the folder
  // falls back as well.
  EXPECT_EQ(vb::save_target("/default", "Scan", "/").folder, "/default");
  EXPECT_EQ(vb::save_target("/default", "Scan", "/").base_name, "Scan");
  EXPECT_EQ(vb::save_target("/default", "Scan", "a/..").base_name, "Scan");
  EXPECT_EQ(vb::save_target("/default", "Scan", std::nullopt).folder, "/default");
  // A name alone is saved in the working folder, not refused by the system.
  EXPECT_EQ(vb::save_target("/default", "Scan", "Report").folder, fs::current_path());
  EXPECT_EQ(vb::save_target("/default", "Scan", "Report").base_name, "Report");
}

}  // namespace
