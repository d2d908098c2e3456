/*
 * Checks how PDF protection settings are read and how their passwords are filled in. The stored
 * form holds names of secrets, not passwords: read_pdf_security returns those names beside the
 * permissions, and resolve_pdf_passwords then swaps them for the secrets through a lookup
 * function. RecordingStore plays that lookup, so the tests can see which names were asked for and
 * in which order, as well as the result.
 */
#include "settings/pdf_security.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "read_helpers.hpp"

namespace {

using namespace vb;
using vb::test::error_of;
using vb::test::parse;

// A secret store that answers from a map and records every name asked for.
struct RecordingStore {
  // std::less<> lets find take the string_view directly, without building a std::string for it.
  std::map<std::string, std::string, std::less<>> secrets;
  std::vector<std::string> asked;

  // The returned function holds a pointer to this store, so the store must outlive it and stay
  // where it is.
  SecretLookup lookup() {
    return [this](std::string_view name) -> Result<std::string> {
      // Noted before the search, so a name that isn't found still appears in asked.
      asked.emplace_back(name);
      if (const auto found = secrets.find(name); found != secrets.end()) return found->second;
      return fail("err.dest_secret:" + std::string(name));
    };
  }
};

TEST(PdfSecurity, ReadsObjectsOnly) {
  const auto empty = read_pdf_security(parse("{}"));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->user_password_secret, "");
  EXPECT_EQ(empty->owner_password_secret, "");
  EXPECT_EQ(empty->security, security_defaults());
  EXPECT_TRUE(security_defaults().allow_print);
  EXPECT_EQ(security_defaults().changes, "none");
  EXPECT_FALSE(security_defaults().allow_copy);
  EXPECT_EQ(security_defaults().cipher, "aes128");

  // "color" and "Allow_copy" are unknown keys and are skipped, though the latter holds a string
  // where allow_copy takes a boolean.
  const auto full = read_pdf_security(parse(R"({"user_password_secret": "p1.d.user", "owner_password_secret": "p1.d.owner",
      "user_password": "plain", "owner_password": "plain2", "allow_print": false, "changes": "all",
      "allow_copy": true, "cipher": "rc4", "color": 3, "Allow_copy": "x"})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->user_password_secret, "p1.d.user");
  EXPECT_EQ(full->owner_password_secret, "p1.d.owner");
  // Passwords written in the clear are dropped on reading.
  EXPECT_EQ(full->security, (Security{"", "", false, "all", true, "rc4"}));

  // There is no array form here: even "[]" is refused. A clear-text password is dropped, yet it
  // must still be a string, so "user_password": 5 fails the read.
  const std::pair<const char*, const char*> failures[] = {
      {"[]", "invalid type: sequence, expected struct PdfSecurity"},
      {R"(["a"])", "invalid type: sequence, expected struct PdfSecurity"},
      {"null", "invalid type: null, expected struct PdfSecurity"},
      {R"({"allow_print": null})", "invalid type: null, expected a boolean"},
      {R"({"user_password_secret": null})", "invalid type: null, expected a string"},
      {R"({"cipher": 128})", "invalid type: integer `128`, expected a string"},
      {R"({"user_password": 5})", "invalid type: integer `5`, expected a string"},
      // Byte order across both records' keys: "allow_copy" < "user_password_secret".
      {R"({"user_password_secret": 1, "allow_copy": 1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& [json, message] : failures) EXPECT_EQ(error_of(read_pdf_security(parse(json))), message) << json;
}

TEST(ResolvePdfPasswords, LooksUpNonEmptyNamesUserFirst) {
  struct Case {
    const char* settings;
    std::vector<std::string> asked;
    const char* result;  // user/owner, or the error
  };
  // An empty name means no password and no lookup, hence "/" for the first row. The user's secret
  // is asked for first, and a failure there ends the work: with "gone" as user name, "o" is not
  // asked for.
  const Case cases[] = {
      {R"({"user_password": "plain", "owner_password": "plain"})", {}, "/"},
      {R"({"user_password_secret": "u"})", {"u"}, "U/"},
      {R"({"owner_password_secret": "o", "owner_password": "plain"})", {"o"}, "/O"},
      {R"({"user_password_secret": "u", "owner_password_secret": "o"})", {"u", "o"}, "U/O"},
      {R"({"user_password_secret": "gone", "owner_password_secret": "o"})", {"gone"}, "err.dest_secret:gone"},
      {R"({"user_password_secret": "u", "owner_password_secret": "gone"})", {"u", "gone"}, "err.dest_secret:gone"},
  };
  for (const auto& c : cases) {
    // A new store per case, so asked starts out empty and can be compared whole, order included.
    RecordingStore store{{{"u", "U"}, {"o", "O"}}, {}};
    const auto settings = read_pdf_security(parse(c.settings));
    ASSERT_TRUE(settings) << settings.error();
    const auto security = resolve_pdf_passwords(*settings, store.lookup());
    const std::string got = security ? security->user_password + "/" + security->owner_password : security.error();
    EXPECT_EQ(got, c.result) << c.settings;
    EXPECT_EQ(store.asked, c.asked) << c.settings;
  }
}

TEST(ResolvePdfPasswords, CopiesThePermissions) {
  RecordingStore store{{{"u", "secret"}}, {}};
  const auto settings =
      read_pdf_security(parse(R"({"user_password_secret": "u", "allow_print": false, "changes": "pages",
          "allow_copy": true, "cipher": "rc4"})"));
  ASSERT_TRUE(settings);
  const auto security = resolve_pdf_passwords(*settings, store.lookup());
  ASSERT_TRUE(security) << security.error();
  EXPECT_EQ(*security, (Security{"secret", "", false, "pages", true, "rc4"}));
}

TEST(ResolvePdfPasswords, NoProtectionNeedsNoLookUp) {
  RecordingStore store;
  // Two layers: the outer result says whether the lookups went well, the inner optional whether
  // there is protection. No protection is thus a success that holds nothing, and **some below
  // unwraps both.
  const auto none = resolve_pdf_passwords(std::optional<PdfSecurity>(), store.lookup());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  const auto some = resolve_pdf_passwords(std::optional<PdfSecurity>(PdfSecurity{}), store.lookup());
  ASSERT_TRUE(some);
  EXPECT_EQ(**some, security_defaults());
  EXPECT_TRUE(store.asked.empty());
}

}  // namespace
