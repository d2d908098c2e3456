// The secret store against a real GNOME keyring on a private bus.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/json.hpp"
#include "keyring_tools.hpp"
#include "secrets/secret_store.hpp"
#include "secrets/value_protection.hpp"
#include "unit/secrets/secret_test_support.hpp"

namespace vb {
namespace {

using test::file_text;
using test::keyring_items;
using test::keyring_listing;
using test::keyring_lookup;
using test::secrets_json;

std::string repeated(std::string_view text_unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += text_unit;
  return text;
}

// Each result is checked twice, through the store's own functions and through secret-tool, so a
// mistake shared by the store's reading and writing still shows up.
TEST(Keyring, SetGetDeleteThroughTheKeyring) {
  test::TempFolder folder;
  const auto places = folder.places();
  const std::string name = "p1.pdf_user";
  const std::string value = "s3cret \xc3\xa4 value";

  ASSERT_TRUE(secret_set_task(places, name, value).has_value());
  EXPECT_EQ(keyring_lookup(name), value);
  // The label is the secret's name, a dot and the service attribute.
  EXPECT_NE(keyring_listing(name).find("label = p1.pdf_user.de.nordquillant.vellobar"), std::string::npos)
      << keyring_listing(name);
  EXPECT_EQ(secret_get(places, name), value);
  EXPECT_EQ(secret_lookup(places)(name), value);

  ASSERT_TRUE(secret_set_task(places, name, "changed").has_value());
  EXPECT_EQ(keyring_lookup(name), "changed");
  // The lookup alone could not tell a replaced item from a second one under the same name, so the
  // items are counted too.
  EXPECT_EQ(keyring_items(name), 1);

  EXPECT_TRUE(secret_delete_task(places, name).has_value());
  // Deleting a name that is already gone counts as success, unlike reading it, which reports the
  // name in the error below.
  EXPECT_TRUE(secret_delete_task(places, name).has_value());
  EXPECT_EQ(keyring_lookup(name), std::nullopt);
  EXPECT_EQ(secret_get(places, name).error(), "err.dest_secret:p1.pdf_user");
  // The keyring took every value, so no fallback file was ever made.
  EXPECT_FALSE(std::filesystem::exists(places.secrets_folder));
  EXPECT_FALSE(std::filesystem::exists(places.key_folder));
}

TEST(Keyring, ValueWithNulInsideSurvivesWhole) {
  test::TempFolder folder;
  const auto places = folder.places();
  // The length is given because construction from a plain literal would stop at the NUL: 6 bytes
  // for "before", 1 for the NUL and 5 for "after" make 12.
  const std::string value("before\0after", 12);
  ASSERT_TRUE(secret_put(places, "nul.password", value).has_value());
  EXPECT_EQ(keyring_lookup("nul.password"), value);
  EXPECT_EQ(secret_get(places, "nul.password"), value);
  EXPECT_TRUE(secret_remove(places, "nul.password").has_value());
}

TEST(Keyring, ReadsAndReplacesWhatAnotherToolWrote) {
  test::TempFolder folder;
  const auto places = folder.places();
  // This item carries a label of its own, "written by hand", so the store has to recognise it by
  // the service and account attributes. If it compared labels as well, the put below would leave
  // two items.
  ASSERT_TRUE(test::keyring_store("tool.token", "from the tool"));
  EXPECT_EQ(secret_get(places, "tool.token"), "from the tool");
  ASSERT_TRUE(secret_put(places, "tool.token", "mine").has_value());
  EXPECT_EQ(keyring_items("tool.token"), 1);
  EXPECT_EQ(keyring_lookup("tool.token"), "mine");
  EXPECT_TRUE(secret_remove(places, "tool.token").has_value());
  EXPECT_EQ(keyring_items("tool.token"), 0);
}

TEST(Keyring, InvalidNamesTouchNothing) {
  test::TempFolder folder;
  const auto places = folder.places();
  // One name for each way to be refused: empty, a space, a slash, a letter outside ASCII, and 65
  // characters, one more than the longest name accepted below.
  for (const std::string& name : {std::string(""), std::string("a b"), std::string("a/b"), std::string("\xc3\xa4"),
                                  std::string(65, 'a')}) {
    EXPECT_EQ(secret_put(places, name, "value").error(), "err.dest_secret:" + name);
    EXPECT_EQ(secret_get(places, name).error(), "err.dest_secret:" + name);
    EXPECT_EQ(secret_remove(places, name).error(), "err.dest_secret:" + name);
  }
  // Without a name this counts every item of the service, so it relies on the tests before it
  // having removed their own when they share a keyring session. Leaving an item behind in one of
  // them would fail this line.
  EXPECT_EQ(keyring_items(), 0) << keyring_listing();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  const std::string longest(64, 'a');
  ASSERT_TRUE(secret_put(places, longest, "value").has_value());
  EXPECT_EQ(keyring_lookup(longest), "value");
  EXPECT_TRUE(secret_remove(places, longest).has_value());
}

// 1280 UTF-16 units is the most the credential store takes; one more goes
// to the file, and the stale keyring entry must not shadow it.
TEST(Keyring, SizeBoundaryDecidesWhereAValueLives) {
  test::TempFolder folder;
  const auto places = folder.places();
  const std::string name = "d1.web_dav.password";
  // One character of 4 UTF-8 bytes and 2 UTF-16 units. 640 of them are 1280 units but 2560 bytes,
  // so a limit counted in bytes would already refuse at_limit; the added "a" makes 1281 units.
  const std::string smile = "\xf0\x9f\x98\x80";
  const std::string at_limit = repeated(smile, 640);
  const std::string over_limit = at_limit + "a";

  ASSERT_TRUE(secret_put(places, name, at_limit).has_value());
  EXPECT_EQ(keyring_lookup(name), at_limit);
  EXPECT_FALSE(std::filesystem::exists(secrets_json(places)));

  ASSERT_TRUE(secret_put(places, name, over_limit).has_value());
  // The over-long value replaces the one stored just before, so the old keyring entry has to be
  // gone and not merely outvoted by the file.
  EXPECT_EQ(keyring_lookup(name), std::nullopt);
  const std::string text = file_text(secrets_json(places));
  // The value must not be readable in the file; the entry's protected form is checked next, and
  // reading it back gives the full text.
  EXPECT_EQ(text.find(smile), std::string::npos);
  const auto document = parse_json(text).value();
  ASSERT_TRUE(document.contains(name));
  EXPECT_TRUE(is_protected_value(document[name].get_ref<const std::string&>()));
  EXPECT_EQ(test::permissions_of(secrets_json(places)), 0600u);
  EXPECT_EQ(secret_get(places, name), over_limit);

  ASSERT_TRUE(secret_put(places, name, "short").has_value());
  EXPECT_EQ(keyring_lookup(name), "short");
  // Moving back to the keyring takes the entry out of the file but leaves the file in place as an
  // empty object.
  EXPECT_EQ(file_text(secrets_json(places)), "{}");
  EXPECT_EQ(secret_get(places, name), "short");
  EXPECT_TRUE(secret_remove(places, name).has_value());
}

TEST(Keyring, FileEntryMovesToTheKeyringAtTheNextSet) {
  test::TempFolder folder;
  const auto places = folder.places();
  // Plain text typed into the file is accepted as a value. "other" is there to show that moving
  // one entry keeps its neighbours.
  test::write_file(secrets_json(places), R"({"m1.token": "written by hand", "other": "stays"})");
  EXPECT_EQ(secret_get(places, "m1.token"), "written by hand");
  ASSERT_TRUE(secret_put(places, "m1.token", "new token").has_value());
  EXPECT_EQ(keyring_lookup("m1.token"), "new token");
  const auto document = parse_json(file_text(secrets_json(places))).value();
  EXPECT_FALSE(document.contains("m1.token"));
  EXPECT_EQ(secret_get(places, "other"), "stays");
  // A delete reaches both places.
  ASSERT_TRUE(secret_remove(places, "m1.token").has_value());
  ASSERT_TRUE(secret_remove(places, "other").has_value());
  EXPECT_EQ(file_text(secrets_json(places)), "{}");
}

// Thirty-two writers run at once, then sixteen deleters. The entries in the file share one JSON
// document, so two overlapping read-change-write rounds without mutual exclusion would lose a
// change, which the checks by name below would reveal.
TEST(Keyring, OverlappingSetsAndDeletesKeepEveryChange) {
  test::TempFolder folder;
  const auto places = folder.places();
  const auto name_of = [](int i) { return std::string("par").append(std::to_string(i)).append(".password"); };
  // Odd names get values too long for the keyring, so both places are busy.
  const auto value_of = [](int i) {
    // Even numbers give 8 letters plus digits, which fit the keyring; odd ones give 1300 plus
    // digits, above the 1280 units it takes.
    return std::string(i % 2 == 0 ? 8 : 1300, 'v').append(std::to_string(i));
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    // The index is copied because the loop goes on changing it while the thread runs. The rest is
    // captured by reference and outlives the threads, which are joined before the function ends.
    threads.emplace_back([&, i] { EXPECT_TRUE(secret_put(places, name_of(i), value_of(i)).has_value()); });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();
  // Two of each four neighbours go, one even and one odd: 0 and 1 are deleted, 2 and 3 stay. Both
  // places therefore lose entries and keep some.
  const auto deleted = [](int i) { return i % 4 < 2; };
  for (int i = 0; i < 32; ++i) {
    if (deleted(i)) threads.emplace_back([&, i] { EXPECT_TRUE(secret_remove(places, name_of(i)).has_value()); });
  }
  for (auto& thread : threads) thread.join();

  const auto document = parse_json(file_text(secrets_json(places))).value();
  for (int i = 0; i < 32; ++i) {
    const std::string name = name_of(i);
    if (deleted(i)) {
      EXPECT_EQ(secret_get(places, name).error(), "err.dest_secret:" + name);
      EXPECT_EQ(keyring_lookup(name), std::nullopt) << name;
      EXPECT_FALSE(document.contains(name)) << name;
    } else {
      EXPECT_EQ(secret_get(places, name), value_of(i)) << name;
      EXPECT_EQ(keyring_lookup(name).has_value(), i % 2 == 0) << name;
      EXPECT_EQ(document.contains(name), i % 2 == 1) << name;
    }
  }
  // Of the 16 survivors the 8 odd ones (3, 7, up to 31) are in the file and the 8 even ones (2, 6,
  // up to 30) in the keyring.
  EXPECT_EQ(document.size(), 8u);
  EXPECT_EQ(keyring_items(), 8);
  // Any file besides the secrets file, such as a temporary one left by an overlapping write, fails
  // here.
  for (const auto& entry : std::filesystem::directory_iterator(places.secrets_folder)) {
    EXPECT_EQ(entry.path().filename(), "secrets.json");
  }
}

}  // namespace
}  // namespace vb
