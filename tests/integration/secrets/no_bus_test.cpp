// The secret store when the session bus cannot be reached: the credential
// store is unavailable for the whole run and every secret lives in the
// protected fallback file. Each test runs its body in a child process whose
// bus points nowhere, since the connection is made once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "keyring_tools.hpp"
#include "secrets/secret_store.hpp"
#include "secrets/secrets_file.hpp"
#include "secrets/value_protection.hpp"
#include "unit/secrets/secret_test_support.hpp"

namespace vb {
namespace {

using test::file_text;
using test::secrets_json;

// True inside the child without a bus; in the parent it runs the child and
// checks that exactly this test ran there and passed.
bool inside_child_without_bus() {
  if (std::getenv("VELLOBAR_SECRETS_NO_BUS") != nullptr) return true;
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  const auto child = test::run_child(
      {"/proc/self/exe", filter},
      test::environment_with({"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "VELLOBAR_SECRETS_NO_BUS=1"}));
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
  return false;
}

TEST(NoBus, SecretsLiveInTheProtectedFile) {
  if (!inside_child_without_bus()) {
    // The keyring of the session was never reached.
    EXPECT_EQ(test::keyring_items(), 0) << test::keyring_listing();
    return;
  }
  test::TempFolder folder;
  const auto places = folder.places();
  const std::string value = "no bus, still safe";
  ASSERT_TRUE(secret_set_task(places, "nb.password", value).has_value());
  const std::string text = file_text(secrets_json(places));
  EXPECT_EQ(text.find(value), std::string::npos);
  const auto document = parse_json(text).value();
  EXPECT_TRUE(is_protected_value(document["nb.password"].get_ref<const std::string&>()));
  EXPECT_EQ(test::permissions_of(secrets_json(places)), 0600u);
  EXPECT_EQ(test::permissions_of(places.key_folder / "secrets.key"), 0600u);
  EXPECT_EQ(secret_get(places, "nb.password"), value);
  EXPECT_TRUE(secret_delete_task(places, "nb.password").has_value());
  EXPECT_TRUE(secret_delete_task(places, "nb.password").has_value());
  EXPECT_EQ(secret_get(places, "nb.password").error(), "err.dest_secret:nb.password");
  EXPECT_EQ(file_text(secrets_json(places)), "{}");
}

TEST(NoBus, HandWrittenAndDamagedFiles) {
  if (!inside_child_without_bus()) return;
  test::TempFolder folder;
  const auto places = folder.places();
  test::write_file(secrets_json(places), R"({"hand.password": "typed in"})");
  EXPECT_EQ(secret_get(places, "hand.password"), "typed in");

  test::write_file(secrets_json(places), R"({"hand.password": "typed in")");
  EXPECT_EQ(secret_get(places, "hand.password").error(), "err.dest_secret:hand.password");

  std::filesystem::remove(secrets_json(places));
  std::filesystem::create_directory(secrets_json(places));
  EXPECT_EQ(secret_put(places, "hand.password", "x").error(), "err.dest_file:Is a directory (os error 21)");
  EXPECT_EQ(secret_get(places, "hand.password").error(), "err.dest_secret:hand.password");
}

TEST(NoBus, OverlappingSetsAndDeletesKeepEveryChange) {
  if (!inside_child_without_bus()) return;
  test::TempFolder folder;
  const auto places = folder.places();
  const auto name_of = [](int i) { return std::string("n").append(std::to_string(i)); };
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&, i] { EXPECT_TRUE(secret_put(places, name_of(i), name_of(i)).has_value()); });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] { EXPECT_TRUE(secret_remove(places, name_of(i)).has_value()); });
  }
  for (auto& thread : threads) thread.join();
  const auto secrets = read_secrets_file(places);
  ASSERT_EQ(secrets.size(), 16u);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(secret_get(places, name_of(i)), name_of(i));
  for (const auto& entry : std::filesystem::directory_iterator(places.secrets_folder)) {
    EXPECT_EQ(entry.path().filename(), "secrets.json");
  }
}

}  // namespace
}  // namespace vb
