/*
 * Checks how the settings document is stored and read back. Saving writes sorted, indented JSON to
 * config.json by way of config.tmp, and each outcome must leave no temporary behind. Loading
 * answers the document, or null when there is none to use, and moves text that does not parse to
 * config.json.bad. Each test works in a ConfigTestFolder of its own, so no real settings are
 * touched.
 */
#include "settings/config_document.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "config_test_folder.hpp"
#include "core/json_text.hpp"

namespace fs = std::filesystem;
using vb::testing::ConfigTestFolder;
using vb::testing::read_file_text;
using vb::testing::write_file;

namespace {

TEST(SaveConfig, WritesSortedIndentedTextAndLoadsItBackExactly) {
  ConfigTestFolder folder;
  // The values are picked for what a careless round trip loses: 2.0 could turn into the integer 2,
  // and 18446744073709551615, the largest unsigned 64-bit number, cannot be held exactly by a
  // double.
  const auto config = vb::parse_json(R"({"profiles":[],"lang":"de","n":2.0,"big":18446744073709551615})").value();
  ASSERT_TRUE(vb::save_config(folder.folders(), config));

  const fs::path stored = folder.app_folder() / "config.json";
  const std::string expected = "{\n  \"big\": 18446744073709551615,\n  \"lang\": \"de\",\n  \"n\": 2.0,\n"
                               "  \"profiles\": []\n}";
  EXPECT_EQ(read_file_text(stored), expected);
  EXPECT_FALSE(fs::exists(folder.app_folder() / "config.tmp"));
  struct stat status {};
  ASSERT_EQ(::stat(stored.c_str(), &status), 0);
  // Only the owner may read or write the stored file; the mask cuts off the file type bits.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  const vb::Json loaded = vb::load_config(folder.folders());
  EXPECT_TRUE(loaded["n"].is_number_float());
  EXPECT_EQ(loaded["big"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(vb::sorted_json_text(loaded), expected);
}

TEST(SaveConfig, SortsEveryDepthAndEscapesOnlyWhatJsonRequires) {
  ConfigTestFolder folder;
  const auto config =
      vb::parse_json(R"({"z":{"b":[{"y":1,"x":{}}],"a":-0.5},"a":"\u00e9 \"q\" \\ \n\u0001 /","m":[1,[]]})")
          .value();
  ASSERT_TRUE(vb::save_config(folder.folders(), config));
  EXPECT_EQ(read_file_text(folder.app_folder() / "config.json"),
            "{\n"
            "  \"a\": \"\xC3\xA9 \\\"q\\\" \\\\ \\n\\u0001 /\",\n"
            "  \"m\": [\n    1,\n    []\n  ],\n"
            "  \"z\": {\n"
            "    \"a\": -0.5,\n"
            "    \"b\": [\n      {\n        \"x\": {},\n        \"y\": 1\n      }\n    ]\n"
            "  }\n"
            "}");
}

TEST(SaveConfig, StoresAnyValueOverAStaleTemporary) {
  ConfigTestFolder folder;
  // The old text is longer than any new one here, so writing over it without truncating would
  // leave its tail in the result.
  write_file(folder.app_folder() / "config.tmp", "left over from a crash, longer than the new text");
  // Any JSON value can be saved, not just an object. 1e2 is a floating-point number and keeps that
  // type as 100.0.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "null"}, {"[1, \"x\"]", "[\n  1,\n  \"x\"\n]"}, {"{}", "{}"}, {"1e2", "100.0"}};
  for (const auto& [json, text] : cases) {
    ASSERT_TRUE(vb::save_config(folder.folders(), vb::parse_json(json).value())) << json;
    EXPECT_EQ(read_file_text(folder.app_folder() / "config.json"), text);
    EXPECT_FALSE(fs::exists(folder.app_folder() / "config.tmp"));
  }
}

TEST(SaveConfig, CreatesMissingParents) {
  ConfigTestFolder folder;
  vb::Environment env;
  // Neither deep nor er exists yet, so saving has to create several levels at once.
  env.variables = {{"XDG_CONFIG_HOME", (folder.home / "deep" / "er").string()}};
  ASSERT_TRUE(vb::save_config(vb::resolve_known_folders(env), vb::Json::object()));
  EXPECT_EQ(read_file_text(folder.home / "deep" / "er" / "de.nordquillant.vellobar" / "config.json"), "{}");
}

TEST(SaveConfig, FailuresAreTheSystemsTextAndLeaveNoTemporary) {
  ConfigTestFolder folder;
  // A directory in the place of config.json makes the save fail, and config.tmp must be gone all
  // the same.
  fs::create_directories(folder.app_folder() / "config.json");
  const auto into_directory = vb::save_config(folder.folders(), vb::Json::object());
  ASSERT_FALSE(into_directory);
  EXPECT_EQ(into_directory.error(), "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(folder.app_folder() / "config.tmp"));
  // Reading a directory fails; it is not moved aside like a damaged file.
  EXPECT_TRUE(vb::load_config(folder.folders()).is_null());
  EXPECT_TRUE(fs::is_directory(folder.app_folder() / "config.json"));
  EXPECT_FALSE(fs::exists(folder.app_folder() / "config.json.bad"));

  ConfigTestFolder blocked;
  // With a plain file at .config the settings folder cannot be created, so the error comes before
  // any document is written.
  write_file(blocked.home / ".config", "a file where the folder should be");
  const auto no_folder = vb::save_config(blocked.folders(), vb::Json::object());
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "Not a directory (os error 20)");

  // An empty environment gives no folder to save to, which is reported in the program's own words
  // and not the system's.
  const auto unknown = vb::save_config(vb::resolve_known_folders({}), vb::Json::object());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown path");
}

TEST(LoadConfig, AnswersTheStoredObjectWithSortedMembers) {
  ConfigTestFolder folder;
  write_file(folder.app_folder() / "config.json", " {\"b\": 1, \"a\": 2}\n");
  const vb::Json loaded = vb::load_config(folder.folders());
  ASSERT_TRUE(loaded.is_object());
  // The stored text has b first, so the order comes from loading and not from the file.
  EXPECT_EQ(loaded.begin().key(), "a");
  EXPECT_EQ(loaded.dump(), R"({"a":2,"b":1})");
}

TEST(LoadConfig, MissingOrUnresolvableAnswersNull) {
  ConfigTestFolder folder;
  EXPECT_TRUE(vb::load_config(folder.folders()).is_null());
  EXPECT_TRUE(vb::load_config(vb::resolve_known_folders({})).is_null());
  // A missing document is no damage, so no copy may appear.
  EXPECT_FALSE(fs::exists(folder.app_folder() / "config.json.bad"));
}

// A document that does not parse answers null, but the user's bytes survive
// beside it, so the next save cannot silently cost them every profile.
TEST(LoadConfig, DamagedDocumentIsMovedAsideOnce) {
  // In order: a byte order mark, text after the document, an empty file, a cut-off document, a
  // byte that is not UTF-8, and a trailing comma.
  const std::vector<std::string> damaged = {
      "\xEF\xBB\xBF{\"lang\": \"de\"}", "{} x", "", "{\"profiles\": [", "{\"a\": \"\xFF\"}", "{\"a\": 1,}"};
  for (const std::string& bytes : damaged) {
    ConfigTestFolder folder;
    const fs::path stored = folder.app_folder() / "config.json";
    // An older copy is already there, so the move has to replace it with the newest damaged bytes.
    write_file(stored.string() + ".bad", "an older damaged file");
    write_file(stored, bytes);
    EXPECT_TRUE(vb::load_config(folder.folders()).is_null()) << bytes;
    EXPECT_FALSE(fs::exists(stored)) << bytes;
    EXPECT_EQ(read_file_text(stored.string() + ".bad"), bytes);
    // Afterwards there is nothing to move: a second start answers null too
    // and keeps the copy.
    EXPECT_TRUE(vb::load_config(folder.folders()).is_null());
    EXPECT_EQ(read_file_text(stored.string() + ".bad"), bytes);
  }
}

}  // namespace
