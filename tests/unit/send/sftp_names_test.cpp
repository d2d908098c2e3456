// The remote folder's levels and the fingerprint form of server keys.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "send/sftp_session.hpp"
#include "send/sftp_upload.hpp"

namespace {

TEST(RemoteFolderPrefixes, LevelsInOrderWithoutEmptySegments) {
  struct Case {
    const char* folder;
    std::vector<std::string> expected;
  } cases[] = {
      {"Scans/2024", {"Scans", "Scans/2024"}},
      {"/srv//scans/", {"/srv", "/srv/scans"}},
      {"", {}},
      {"/", {}},
      {"a\\b/c", {"a\\b", "a\\b/c"}},
      {"//x", {"/x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(vb::remote_folder_prefixes(c.folder), c.expected) << c.folder;
}

TEST(KeyFingerprint, ShaOfTheBlobUnpadded) {
  // The key of an ssh-keygen -t ed25519 run and what ssh-keygen -l says of it.
  const auto blob = vb::base64_decode("AAAAC3NzaC1lZDI1NTE5AAAAIBNMDcQPV0HBkjTEnmPHXKI+igBlVcO1bbnM0PWaB8GT");
  ASSERT_TRUE(blob);
  EXPECT_EQ(vb::key_fingerprint(*blob), "SHA256:eO6fL4/dVE4ofbiLf3VJLGudkm+injRubOIcpCTtxH0");
}

TEST(RequireField, BlankIsMissing) {
  EXPECT_EQ(vb::require_field(" x ", "host"), vb::Result<std::string>(" x "));
  EXPECT_EQ(vb::require_field(" \t\u00a0", "user"), vb::Result<std::string>(vb::fail("err.dest_config:user")));
}

}  // namespace
