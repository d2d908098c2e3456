// The settings, page and OCR language commands through the real command
// table, against folders of the test.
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

// The member order matters: session needs the path of temp, and dispatcher is built from app and
// pool. Destruction runs backwards, so the dispatcher and the pool are gone before the session,
// the application and at last the folder.
struct Commands {
  vb::testing::TempFolder temp;
  vb::testing::TestApp app;
  vb::Session session{temp.path()};
  vb::BlockingPool pool;
  vb::Dispatcher dispatcher{vb::command_table(), app, pool};

  Commands() {
    app.page_session = &session;
    app.folders.roaming_app_data = temp.path() / "config";
    app.folders.local_app_data = temp.path() / "data";
    app.folders.profile = temp.path() / "home";
  }

  // Turns the callback form into a plain call: the callback moves its answer into the promise, and
  // get() blocks until that has happened. The name has to be one the command table knows.
  Answer call(std::string_view name, Json args = Json::object()) {
    std::promise<Answer> promise;
    auto answer = promise.get_future();
    EXPECT_TRUE(dispatcher.dispatch_command(name, std::move(args), [&](Answer a) { promise.set_value(std::move(a)); }));
    return answer.get();
  }
};

TEST(WiredCommands, ConfigurationRoundTripAndExport) {
  Commands c;
  // With nothing saved yet the answer is a successful JSON null, not an error.
  EXPECT_EQ(*c.call("load_config"), nullptr);
  ASSERT_TRUE(c.call("save_config", {{"config", {{"lang", "de"}, {"profiles", Json::array()}}}}));
  EXPECT_EQ(Json(*c.call("load_config")), (Json{{"lang", "de"}, {"profiles", Json::array()}}));
  EXPECT_TRUE(fs::exists(c.temp.path() / "config/de.nordquillant.vellobar/config.json"));
  EXPECT_EQ(*c.call("default_folder"), (c.temp.path() / "home/Scans").string());

  const fs::path exported = c.temp.path() / "shortcuts.json";
  // The export empties the stored password secret, here "x" becomes "", and adds the marker
  // "vellobar": 1 beside the profiles. The same call with a .txt path is refused with err.import.
  ASSERT_TRUE(c.call("export_profiles", {{"path", exported.string()}, {"profiles", Json::array({{{"password_secret", "x"}}})}}));
  std::ifstream in(exported);
  EXPECT_EQ(Json::parse(in), (Json{{"profiles", Json::array({{{"password_secret", ""}}})}, {"vellobar", 1}}));
  EXPECT_EQ(c.call("export_profiles", {{"path", (c.temp.path() / "x.txt").string()}, {"profiles", Json::array()}}).error(),
            "err.import");
  EXPECT_EQ(c.call("save_config").error(), "invalid args `config` for command `save_config`: command save_config missing required key config");
}

TEST(WiredCommands, RenderAndDiscardAStoredPage) {
  Commands c;
  const vb::Image page = *vb::make_image(300, 200, vb::PixelFormat::rgb8, 100);
  const std::uint32_t id = *c.session.store(vb::PageKind::Color, 300, {}, *vb::encode_jpeg(page, 90, false, 300));
  const Answer rendered = c.call("render", {{"id", id}, {"rot", 90}, {"size", 600}});
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_TRUE(rendered->get<std::string>().starts_with("data:image/jpeg;base64,"));
  const Answer source = c.call("ocr_source", {{"id", id}, {"rot", 0}, {"maxDim", 100}});
  ASSERT_TRUE(source) << source.error();
  EXPECT_TRUE(source->get<std::string>().starts_with("data:image/png;base64,"));
  ASSERT_TRUE(c.call("discard"));
  // Once discarded, the id no longer resolves, although the same call worked before.
  EXPECT_EQ(c.call("render", {{"id", id}, {"rot", 0}, {"size", 600}}).error(), "err.page_missing");
  // Discarding does not reset the numbering: the next page gets id + 1, so an id kept from before
  // cannot reach a newer page.
  EXPECT_EQ(*c.session.store(vb::PageKind::Color, 300, {}, *vb::encode_jpeg(page, 90, false, 300)), id + 1);
}

TEST(WiredCommands, OcrLanguagesListTheDataFolder) {
  Commands c;
  const Answer empty = c.call("ocr_langs");
  ASSERT_TRUE(empty) << empty.error();
  // The order of keys is part of the answer, with dir in front.
  EXPECT_EQ(empty->begin().key(), "dir");
  EXPECT_EQ((*empty)["dir"], (c.temp.path() / "data/de.nordquillant.vellobar/tessdata").string());
  // The test puts no language data into the folder, so nothing counts as installed while the list
  // of available languages is still complete.
  EXPECT_TRUE((*empty)["installed"].empty());
  EXPECT_EQ((*empty)["available"].size(), 12u);
  // The code is matched with its case, and the error repeats it as given.
  EXPECT_EQ(c.call("ocr_lang_install", {{"lang", "FRA"}}).error(), "err.lang_unknown:FRA");
}

}  // namespace
