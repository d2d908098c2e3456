/*
 * Checks which secret names are accepted and that get, put and remove all apply that rule before
 * they touch the disk. The first test asks the rule directly; the second goes through the store
 * and looks for traces in a fresh folder.
 */
#include <gtest/gtest.h>

#include "secrets/secret_store.hpp"
#include "unit/secrets/secret_test_support.hpp"

namespace vb {
namespace {

TEST(SecretName, FollowsTheNameRule) {
  // The lengths 64 and 65 mark the upper limit. Accepted characters are ASCII letters, digits,
  // '-', '.' and '_'; an embedded zero byte is refused as well.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"a b", false},
      {"a/b", false},
      {"\xc3\xa4", false},
      {std::string(65, 'a'), false},
      {std::string(64, 'a'), true},
      {"a", true},
      {"p-1.dest_2.password", true},
      {"tmp.d9.token", true},
      {"ABCxyz019-._", true},
      {std::string("a\0b", 3), false},
      {"a:b", false},
      {"a\\b", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_secret_name(name), valid) << name;
}

// An invalid name is answered with the name as given and leaves every place
// untouched, even with the credential store unavailable.
TEST(SecretName, InvalidNamesTouchNothing) {
  test::TempFolder folder;
  const auto places = folder.places();
  for (const std::string& name : {std::string(""), std::string("a b"), std::string("a/b"), std::string("\xc3\xa4"),
                                 std::string(65, 'a')}) {
    EXPECT_EQ(secret_get(places, name, nullptr).error(), "err.dest_secret:" + name);
    EXPECT_EQ(secret_put(places, name, "value", nullptr).error(), "err.dest_secret:" + name);
    EXPECT_EQ(secret_remove(places, name, nullptr).error(), "err.dest_secret:" + name);
  }
  // places() only computes paths, so an empty root proves that no call created a folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  EXPECT_TRUE(secret_put(places, std::string(64, 'a'), "value", nullptr).has_value());
  EXPECT_EQ(secret_get(places, std::string(64, 'a'), nullptr), "value");
}

}  // namespace
}  // namespace vb
