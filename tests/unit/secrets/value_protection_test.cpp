/*
 * Exercises the protection of single values and the key file behind it. A value is protected under
 * a key into Base64 text and opens again only with the same key and undamaged bytes. The key file
 * tests go through loading, which reports an absent key as an empty result, and obtaining, which
 * makes the key when there is none. Both must refuse a key file of the wrong size.
 */
#include "secrets/value_protection.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "unit/secrets/secret_test_support.hpp"

namespace vb {
namespace {

// Builds a key from one repeated byte, so that tests can have equal or different keys without a
// key file.
ProtectionKey key_of(unsigned char fill) {
  std::array<unsigned char, ProtectionKey::size> bytes{};
  bytes.fill(fill);
  return ProtectionKey(bytes);
}

TEST(ValueProtection, RoundTripsAnyText) {
  const auto key = key_of(7);
  for (const std::string& secret : {std::string(), std::string("hunter2"), std::string("a\0b", 3),
                                   std::string("\xf0\x9f\x98\x80 p\xc3\xa4ss"), std::string(5000, 'x')}) {
    const auto stored = protect_value(key, secret);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(is_protected_value(*stored));
    EXPECT_EQ(unprotect_value(key, *stored), secret);
    // The short secrets are left out because find reports an empty string at position 0 of any
    // text.
    if (secret.size() > 3) {
      EXPECT_EQ(stored->find(secret), std::string::npos);
    }
  }
}

TEST(ValueProtection, EachProtectionDiffers) {
  const auto key = key_of(1);
  // Equal results would reveal that two entries hold the same secret.
  EXPECT_NE(protect_value(key, "same").value(), protect_value(key, "same").value());
}

TEST(ValueProtection, DamagedOrForeignValuesDoNotOpen) {
  const auto key = key_of(3);
  const std::string stored = protect_value(key, "secret value").value();
  EXPECT_FALSE(unprotect_value(key_of(4), stored).has_value());
  std::string bytes = base64_decode(stored).value();
  // One flipped bit near the front, in the middle or in the last byte must each be noticed, so no
  // part of the value is left unchecked.
  for (const std::size_t at : {std::size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 1);
    EXPECT_FALSE(unprotect_value(key, base64_encode(damaged)).has_value()) << at;
  }
  EXPECT_FALSE(unprotect_value(key, base64_encode(bytes.substr(0, 20))).has_value());
}

TEST(ValueProtection, PlainValuesAreNotTakenForProtectedOnes) {
  // Being valid Base64, as "Zm9vYmFy" is, does not make a value a protected one.
  for (const std::string_view plain : {"", "hunter2", "Zm9vYmFy", "VkJTAQ", "VkJTAg=="}) {
    EXPECT_FALSE(is_protected_value(plain)) << plain;
  }
}

TEST(ProtectionKeyFile, IsMadeOncePrivatelyAndKept) {
  test::TempFolder folder;
  const auto key_folder = folder.path() / "data" / "de.nordquillant.vellobar";
  // An absent key is a success with an empty optional, not an error, and loading does not create
  // one.
  EXPECT_FALSE(load_protection_key(key_folder).value().has_value());
  const auto made = obtain_protection_key(key_folder);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(test::permissions_of(key_folder / "secrets.key"), 0600u);
  EXPECT_EQ(test::permissions_of(key_folder), 0700u);
  // The parent folder was missing too, and it gets the same private permissions.
  EXPECT_EQ(test::permissions_of(folder.path() / "data"), 0700u);
  EXPECT_EQ(std::filesystem::file_size(key_folder / "secrets.key"), ProtectionKey::size);
  const std::string stored = protect_value(*made, "kept").value();
  // A second call must return the stored key. A newly made one could not open the value protected
  // above.
  EXPECT_EQ(unprotect_value(obtain_protection_key(key_folder).value(), stored), "kept");
  EXPECT_EQ(unprotect_value(load_protection_key(key_folder).value().value(), stored), "kept");
  // Only the key itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_folder), std::filesystem::directory_iterator()), 1);
}

TEST(ProtectionKeyFile, ExistingFolderKeepsItsPermissions) {
  test::TempFolder folder;
  // mkdtemp creates the folder with 0700, so it is widened first to make a change visible.
  std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
  ASSERT_TRUE(obtain_protection_key(folder.path()).has_value());
  EXPECT_EQ(test::permissions_of(folder.path()), 0755u);
}

TEST(ProtectionKeyFile, DamagedKeyIsAnErrorAndStaysUntouched) {
  test::TempFolder folder;
  // Five bytes are not ProtectionKey::size, so the file cannot be a key.
  test::write_file(folder.path() / "secrets.key", "short");
  EXPECT_FALSE(load_protection_key(folder.path()).has_value());
  EXPECT_FALSE(obtain_protection_key(folder.path()).has_value());
  EXPECT_EQ(test::file_text(folder.path() / "secrets.key"), "short");
}

}  // namespace
}  // namespace vb
