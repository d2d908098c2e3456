/*
 * Checks two steps of sharing profiles: clear_secret_refs blanks secret references inside a JSON
 * value, and export_profiles writes a profile list to a file with those references already
 * blanked. Export results are read back as exact text, so key order, indentation and the closing
 * marker are all part of what is pinned down. Each export case works in its own ConfigTestFolder
 * and several count the directory entries afterwards, which shows that no helper file stays
 * behind. Failures are compared as texts: an error key for a refused name, the system's own
 * message for a failed write.
 */
#include "settings/profile_export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "config_test_folder.hpp"

namespace fs = std::filesystem;
using vb::testing::ConfigTestFolder;
using vb::testing::read_file_text;
using vb::testing::write_file;

namespace {

// Unwraps without a check, so it is meant for literals that are known to parse.
vb::Json json(std::string_view text) { return vb::parse_json(text).value(); }

// The value's type does not matter: null, 7 and a list all become an empty string, and an object
// under a matching key is replaced whole instead of being searched. A string that merely ends in
// the suffix, such as the array element "c_secret", stays, because only member names count.
// Expected texts list keys in sorted order, since that is how dump writes them.
TEST(ClearSecretRefs, EmptiesEverySecretMemberAtAnyDepth) {
  struct Case {
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {R"({"password_secret":"smtp-1","user":"anna"})", R"({"password_secret":"","user":"anna"})"},
      {R"({"_secret":{"password_secret":"x","n":[1]}})", R"({"_secret":""})"},
      {R"({"token_secret":null,"key_secret":7,"list_secret":["a"]})",
       R"({"key_secret":"","list_secret":"","token_secret":""})"},
      {R"([[{"a":{"b_secret":"deep"}}],"c_secret"])", R"([[{"a":{"b_secret":""}}],"c_secret"])"},
      // Only the exact lower-case suffix with its underscore counts.
      {R"({"Password_SECRET":"k","secret":"k","secret_name":"k","xsecret":"k"})",
       R"({"Password_SECRET":"k","secret":"k","secret_name":"k","xsecret":"k"})"},
      {R"("text_secret")", R"("text_secret")"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    vb::Json value = json(c.before);
    // Changes the value in place, so the input has to be reported from c.before.
    vb::clear_secret_refs(value);
    EXPECT_EQ(value.dump(), c.after) << c.before;
  }
}

TEST(ExportProfiles, WritesProfilesWithoutSecretsThenTheMarker) {
  ConfigTestFolder folder;
  const fs::path path = folder.home / "vellobar-verknuepfungen.json";
  const vb::Json profiles = json(R"([{
      "name": "Rechnungen",
      "pdf_security": {"owner_password_secret": "pdf-owner", "allow_print": true},
      "destinations": [
        {"type": "paperless", "url": "https://p.example", "token_secret": "pl-token"},
        {"type": "web_dav", "user": "anna", "password_secret": "dav"}
      ]}])");
  ASSERT_TRUE(vb::export_profiles(path.string(), profiles));
  // Keys come out sorted, not in input order, which also puts "profiles" before "vellobar". There
  // is no newline after the last brace.
  EXPECT_EQ(read_file_text(path),
            "{\n"
            "  \"profiles\": [\n"
            "    {\n"
            "      \"destinations\": [\n"
            "        {\n"
            "          \"token_secret\": \"\",\n"
            "          \"type\": \"paperless\",\n"
            "          \"url\": \"https://p.example\"\n"
            "        },\n"
            "        {\n"
            "          \"password_secret\": \"\",\n"
            "          \"type\": \"web_dav\",\n"
            "          \"user\": \"anna\"\n"
            "        }\n"
            "      ],\n"
            "      \"name\": \"Rechnungen\",\n"
            "      \"pdf_security\": {\n"
            "        \"allow_print\": true,\n"
            "        \"owner_password_secret\": \"\"\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"vellobar\": 1\n"
            "}");
  // One entry means the export itself and nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.home), fs::directory_iterator()), 1);
}

TEST(ExportProfiles, OnlyJsonNamesAreWritten) {
  ConfigTestFolder folder;
  // The extension is compared without regard to letter case, and an empty list is still a valid
  // export.
  EXPECT_TRUE(vb::export_profiles((folder.home / "Export.JSON").string(), vb::Json::array()));
  EXPECT_EQ(read_file_text(folder.home / "Export.JSON"), "{\n  \"profiles\": [],\n  \"vellobar\": 1\n}");

  // Only the last extension counts, so "export.json.txt" is refused, and a name that is just
  // "json" or ".json" has no extension at all. A refusal must come before anything is created.
  for (const char* name : {"export.txt", "export.json.txt", "json", ".json"}) {
    const auto refused = vb::export_profiles((folder.home / name).string(), vb::Json::array());
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "err.import");
    EXPECT_FALSE(fs::exists(folder.home / name)) << name;
  }
}

TEST(ExportProfiles, ReplacesAnOldExportWholeKeepingItsLinkAndMode) {
  ConfigTestFolder folder;
  const fs::path real = folder.home / "real.json";
  // Far longer than the new export, so leftovers of the old text would show in the comparison.
  write_file(real, std::string(10000, 'x'));
  ::chmod(real.c_str(), 0640);
  const fs::path link = folder.home / "link.json";
  fs::create_symlink(real, link);

  ASSERT_TRUE(vb::export_profiles(link.string(), json(R"([{"a":1}])")));
  // The link must survive and its target must change; replacing the link by a plain file would
  // leave real.json with the old text.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file_text(real), "{\n  \"profiles\": [\n    {\n      \"a\": 1\n    }\n  ],\n  \"vellobar\": 1\n}");
  struct stat status {};
  ASSERT_EQ(::stat(real.c_str(), &status), 0);
  // The mask keeps the permission bits and drops the file type bits.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // Just real.json and link.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.home), fs::directory_iterator()), 2);
}

TEST(ExportProfiles, WriteFailuresAreTheSystemsTextAndLeaveNothing) {
  ConfigTestFolder folder;
  // The name passes the extension check, so the failure comes from the absent parent folder, which
  // the export does not create.
  const auto missing = vb::export_profiles((folder.home / "no" / "such.json").string(), vb::Json::array());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A folder with an acceptable name gets past the name check and makes the write itself fail.
  fs::create_directories(folder.home / "taken.json");
  const auto directory = vb::export_profiles((folder.home / "taken.json").string(), vb::Json::array());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_empty(folder.home / "taken.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.home), fs::directory_iterator()), 1);
}

}  // namespace
