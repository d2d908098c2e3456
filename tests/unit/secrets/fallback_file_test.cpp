// The secret store with the credential store unavailable: every secret lives
// in the protected fallback file.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/json.hpp"
#include "core/text.hpp"
#include "secrets/secrets_file.hpp"
#include "secrets/value_protection.hpp"
#include "unit/secrets/secret_test_support.hpp"

namespace vb {
namespace {

using test::file_text;
using test::secrets_json;
using test::write_file;

// Each call passes nullptr as its last argument, which is how these tests run without a credential
// store. The steps build on one another: absent, set, overwritten, removed.
TEST(FallbackFile, SetGetDeleteThroughTheFile) {
  test::TempFolder folder;
  const auto places = folder.places();
  // Nothing has created the folders under the temporary root yet, so a missing file is answered
  // like a missing name and not as a file error.
  EXPECT_EQ(secret_get(places, "p1.pdf_user", nullptr).error(), "err.dest_secret:p1.pdf_user");
  ASSERT_TRUE(secret_put(places, "p1.pdf_user", "hunter2", nullptr).has_value());
  // The explicit length keeps the zero byte and the "b" after it. Built from the literal alone,
  // the string would end after "a" and the test would not show that values pass through the file
  // whole.
  ASSERT_TRUE(secret_put(places, "p1.pdf_owner", std::string("a\0b", 3), nullptr).has_value());
  EXPECT_EQ(secret_get(places, "p1.pdf_user", nullptr), "hunter2");
  EXPECT_EQ(secret_get(places, "p1.pdf_owner", nullptr), std::string("a\0b", 3));
  ASSERT_TRUE(secret_put(places, "p1.pdf_user", "changed", nullptr).has_value());
  EXPECT_EQ(secret_get(places, "p1.pdf_user", nullptr), "changed");

  EXPECT_TRUE(secret_remove(places, "p1.pdf_user", nullptr).has_value());
  // The second removal finds no entry and still succeeds, so callers need not check first.
  EXPECT_TRUE(secret_remove(places, "p1.pdf_user", nullptr).has_value());
  EXPECT_EQ(secret_get(places, "p1.pdf_user", nullptr).error(), "err.dest_secret:p1.pdf_user");
  EXPECT_TRUE(secret_remove(places, "p1.pdf_owner", nullptr).has_value());
  // The file stays, empty, once it exists.
  EXPECT_EQ(file_text(secrets_json(places)), "{}");
}

TEST(FallbackFile, HoldsNoPlaintextAndIsPrivate) {
  test::TempFolder folder;
  const auto places = folder.places();
  const std::string secret = "correct horse battery staple";
  // "b.key" goes in before "a.key", so the sorted order checked below cannot come from the order
  // of insertion.
  ASSERT_TRUE(secret_put(places, "b.key", secret, nullptr).has_value());
  ASSERT_TRUE(secret_put(places, "a.key", "\xc3\xa4hnlich geheim", nullptr).has_value());
  const std::string text = file_text(secrets_json(places));
  EXPECT_EQ(text.find(secret), std::string::npos);
  // Only the ASCII part of the second secret is searched for. It would show up even if the JSON
  // writer escaped the umlaut in front of it.
  EXPECT_EQ(text.find("geheim"), std::string::npos);
  // permissions_of answers 0 for a path it cannot stat, so these two checks also prove that both
  // files exist.
  EXPECT_EQ(test::permissions_of(secrets_json(places)), 0600u);
  EXPECT_EQ(test::permissions_of(places.key_folder / "secrets.key"), 0600u);
  EXPECT_FALSE(std::filesystem::exists(places.secrets_folder / "secrets.tmp"));
  // Sorted keys, two-space indentation, no line break at the end.
  const auto document = parse_json(text).value();
  ASSERT_TRUE(document.is_object());
  // Protected values differ on each run, so the expected text takes them from the parsed document.
  // What is compared is the layout: key order, indentation, separators and the ending.
  EXPECT_EQ(text, "{\n  \"a.key\": " + json_quote(document["a.key"].get_ref<const std::string&>()) +
                      ",\n  \"b.key\": " + json_quote(document["b.key"].get_ref<const std::string&>()) + "\n}");
  for (const auto& [name, value] : document.items()) EXPECT_TRUE(is_protected_value(value.get_ref<const std::string&>()));
}

// A value not recognised as protected is returned as it stands. The second entry is valid Base64
// but does not count as protected, so it too must come back unchanged, before and after the
// rewrite.
TEST(FallbackFile, HandWrittenPlainValueIsReadAndProtectedAtTheNextRewrite) {
  test::TempFolder folder;
  const auto places = folder.places();
  write_file(secrets_json(places), R"({"d.password": "plain pass", "other": "VkJTAg=="})");
  EXPECT_EQ(secret_get(places, "d.password", nullptr), "plain pass");
  EXPECT_EQ(secret_get(places, "other", nullptr), "VkJTAg==");
  // Setting an unrelated name rewrites the whole file, and that is the moment the plain values are
  // put under protection.
  ASSERT_TRUE(secret_put(places, "new", "x", nullptr).has_value());
  const std::string text = file_text(secrets_json(places));
  EXPECT_EQ(text.find("plain pass"), std::string::npos);
  EXPECT_EQ(secret_get(places, "d.password", nullptr), "plain pass");
  EXPECT_EQ(secret_get(places, "other", nullptr), "VkJTAg==");
}

TEST(FallbackFile, FilesThatAreNotAnObjectOfTextsReadAsEmpty) {
  // One wrong member discards the whole map: {"a": "x", "b": null} yields no "a" either. The other
  // entries cover broken syntax, a top level that is not an object, a number out of range, a
  // leading byte order mark and a byte that is not valid UTF-8.
  const std::string bad_files[] = {"{not json", "[]", "\"text\"", R"({"a": 1})", R"({"a": "x", "b": null})",
                                   R"({"a": "x", "n": 1e400})",
                                   "\xef\xbb\xbf{\"a\": \"x\"}", std::string("{\"a\": \"\xff\"}")};
  for (const auto& content : bad_files) {
    // A new folder for each content, so that the "secrets.json.bad" found below can only come from
    // this round.
    test::TempFolder folder;
    const auto places = folder.places();
    write_file(secrets_json(places), content);
    EXPECT_TRUE(read_secrets_file(places).empty()) << content;
    EXPECT_EQ(secret_get(places, "a", nullptr).error(), "err.dest_secret:a");
    // Deleting a name that is not there leaves even a bad file alone.
    EXPECT_TRUE(secret_remove(places, "a", nullptr).has_value());
    EXPECT_EQ(file_text(secrets_json(places)), content);
    // The next write replaces it with the current map alone, keeping the
    // damaged file aside for whatever it still holds.
    ASSERT_TRUE(secret_put(places, "a", "fresh", nullptr).has_value());
    EXPECT_EQ(file_text(places.secrets_folder / "secrets.json.bad"), content);
    // Exactly one entry: the readable "a": "x" of some inputs is not merged in, and "a" holds the
    // newly set value.
    EXPECT_EQ(read_secrets_file(places).size(), 1u);
    EXPECT_EQ(secret_get(places, "a", nullptr), "fresh");
  }
}

// Reading and writing differ here: a lookup reports the secret as absent, while a write reports
// the system's error.
TEST(FallbackFile, DirectoryInPlaceOfTheFileIsAWriteError) {
  test::TempFolder folder;
  const auto places = folder.places();
  // This makes "secrets.json" itself a directory, which a file cannot replace.
  std::filesystem::create_directories(secrets_json(places));
  EXPECT_EQ(secret_get(places, "a", nullptr).error(), "err.dest_secret:a");
  EXPECT_EQ(secret_put(places, "a", "value", nullptr).error(), "err.dest_file:Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(secrets_json(places)));
  // A failed write must also clear away its temporary file.
  EXPECT_FALSE(std::filesystem::exists(places.secrets_folder / "secrets.tmp"));
}

TEST(FallbackFile, StaleTemporaryDoesNotBlockARewrite) {
  test::TempFolder folder;
  const auto places = folder.places();
  // The temporary file has a fixed name, so one left by an interrupted write is in the way of the
  // next. It has to be replaced, not treated as an error.
  write_file(places.secrets_folder / "secrets.tmp", "left over");
  ASSERT_TRUE(secret_put(places, "a", "value", nullptr).has_value());
  EXPECT_FALSE(std::filesystem::exists(places.secrets_folder / "secrets.tmp"));
  EXPECT_EQ(secret_get(places, "a", nullptr), "value");
}

// A value under our protection that does not open (the key was lost or the
// value damaged) is no secret, and a rewrite keeps it as it was stored.
TEST(FallbackFile, ValueThatDoesNotOpenIsAbsentAndKept) {
  test::TempFolder folder;
  const auto places = folder.places();
  ASSERT_TRUE(secret_put(places, "lost", "old password", nullptr).has_value());
  // The text as stored, still protected, is kept for the comparison after the rewrite.
  const std::string stored = parse_json(file_text(secrets_json(places))).value()["lost"].get<std::string>();
  // With the key file gone, the next write makes a new key, and that key cannot open what the old
  // one protected.
  std::filesystem::remove(places.key_folder / "secrets.key");

  EXPECT_EQ(secret_get(places, "lost", nullptr).error(), "err.dest_secret:lost");
  ASSERT_TRUE(secret_put(places, "new", "new password", nullptr).has_value());
  EXPECT_EQ(secret_get(places, "new", nullptr), "new password");
  EXPECT_EQ(secret_get(places, "lost", nullptr).error(), "err.dest_secret:lost");
  // The raw JSON text is compared. Protecting the value anew would give a different text, so
  // equality shows that it was carried over untouched.
  EXPECT_EQ(parse_json(file_text(secrets_json(places))).value()["lost"], stored);
  // Setting it again replaces the unreadable value.
  ASSERT_TRUE(secret_put(places, "lost", "again", nullptr).has_value());
  EXPECT_EQ(secret_get(places, "lost", nullptr), "again");
}

// A damaged key is treated differently from a missing one: the write fails and no new key takes
// its place. The existing secrets stay on disk as they were.
TEST(FallbackFile, DamagedKeyFailsWritesWithoutLosingTheFile) {
  test::TempFolder folder;
  const auto places = folder.places();
  ASSERT_TRUE(secret_put(places, "a", "value", nullptr).has_value());
  const std::string before = file_text(secrets_json(places));
  write_file(places.key_folder / "secrets.key", "damaged");
  const auto put = secret_put(places, "b", "other", nullptr);
  ASSERT_FALSE(put.has_value());
  EXPECT_TRUE(put.error().starts_with("err.dest_file:")) << put.error();
  // The error may reach a log or the screen, so it must not contain the value that was being
  // stored.
  EXPECT_EQ(put.error().find("other"), std::string::npos);
  EXPECT_EQ(file_text(secrets_json(places)), before);
}

// All names share one file, so a change means reading the map, altering it and writing it back.
// Without mutual exclusion two threads could start from the same map, and the later write would
// drop the earlier change.
TEST(FallbackFile, OverlappingSetsAndDeletesKeepEveryChange) {
  test::TempFolder folder;
  const auto places = folder.places();
  // Built with append: GCC 12 warns falsely on a literal plus a temporary string.
  const auto name_of = [](int i) { return std::string("p").append(std::to_string(i)).append(".password"); };
  const auto value_of = [](int i) { return std::string("v").append(std::to_string(i)); };
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    // The index is captured by value because the loop goes on changing i while the thread runs.
    threads.emplace_back([&, i] { EXPECT_TRUE(secret_put(places, name_of(i), value_of(i), nullptr)); });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();
  // The even names are removed at the same time, which leaves the 16 odd ones from p1 to p31.
  for (int i = 0; i < 32; i += 2) {
    threads.emplace_back([&, i] { EXPECT_TRUE(secret_remove(places, name_of(i), nullptr)); });
  }
  for (auto& thread : threads) thread.join();

  const auto secrets = read_secrets_file(places);
  ASSERT_EQ(secrets.size(), 16u);
  for (int i = 1; i < 32; i += 2) EXPECT_EQ(secrets.at(name_of(i)).text, value_of(i));
  // Neither a temporary file nor a "secrets.json.bad" may remain. The latter would mean that some
  // thread had read a half-written file.
  for (const auto& entry : std::filesystem::directory_iterator(places.secrets_folder)) {
    EXPECT_EQ(entry.path().filename(), "secrets.json");
  }
}

TEST(SecretLookup, AnswersFromTheStore) {
  test::TempFolder folder;
  const auto places = folder.places();
  ASSERT_TRUE(secret_put(places, "dest.token", "t0ken", nullptr).has_value());
  // The lookup carries the places with it, so its callers need to know only the name.
  const SecretLookup lookup = secret_lookup(places, nullptr);
  EXPECT_EQ(lookup("dest.token"), "t0ken");
  EXPECT_EQ(lookup("missing").error(), "err.dest_secret:missing");
  // A name that breaks the name rule gives the same kind of error as an absent one.
  EXPECT_EQ(lookup("a b").error(), "err.dest_secret:a b");
}

}  // namespace
}  // namespace vb
