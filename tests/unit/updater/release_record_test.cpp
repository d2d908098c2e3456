/*
 * Pins down how three lookups read a parsed release record: the address of a named asset, its
 * size, and the tag. Each test walks a table of JSON texts, parses one, hands the result to a
 * lookup and compares the answer. Malformed or missing data has to come back as an empty answer,
 * not as an exception.
 */
#include "updater/release_record.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace vb {
namespace {

// Names compare byte for byte, so "A" and "a " do not match "a". A list that is not an array, or a
// record that is not an object, gives no address.
TEST(ReleaseAssetUrl, FirstElementWithThatExactNameDecides) {
  struct Case {
    const char* record;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"assets":[{"name":"a","browser_download_url":"https://x/a"}]})", "https://x/a"},
      {R"({"assets":[{"name":"b","browser_download_url":"https://x/b"},{"name":"a","browser_download_url":"https://x/a"}]})",
       "https://x/a"},
      // Only the first match is looked at, even when its address is no string.
      {R"({"assets":[{"name":"a","browser_download_url":7},{"name":"a","browser_download_url":"https://x/a2"}]})",
       std::nullopt},
      {R"({"assets":[{"name":"a","browser_download_url":"https://x/1"},{"name":"a","browser_download_url":"https://x/2"}]})",
       "https://x/1"},
      // Elements that are no object, or whose name is no string, are skipped.
      {R"({"assets":[3,"a",{"name":["a"]},{"name":"a","browser_download_url":"https://x/a"}]})", "https://x/a"},
      {R"({"assets":[{"name":"A","browser_download_url":"https://x/A"}]})", std::nullopt},
      {R"({"assets":[{"name":"a "}]})", std::nullopt},
      {R"({"assets":{"name":"a","browser_download_url":"https://x/a"}})", std::nullopt},
      {R"({"tag_name":"v1.0.0"})", std::nullopt},
      {R"([{"name":"a","browser_download_url":"https://x/a"}])", std::nullopt},
  };
  // The parse result is dereferenced unchecked, so every record in the table must be valid JSON.
  // The record is streamed so a failure shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(release_asset_url(*parse_json(c.record), "a"), c.expected) << c.record;
}

TEST(ReleaseAssetSize, AWholeNumberAboveZeroOfTheFirstMatch) {
  // 18446744073709551615 is the largest 64-bit unsigned value; reading sizes through a signed
  // integer or a double would lose it.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {R"({"assets":[{"name":"a","size":1234}]})", 1234},
      {R"({"assets":[{"name":"a","size":18446744073709551615}]})", 18446744073709551615ull},
      {R"({"assets":[{"name":"b","size":9},{"name":"a","size":12},{"name":"a","size":13}]})", 12},
      // Sizes that tell nothing: none, and the download is not bounded by them.
      {R"({"assets":[{"name":"a","size":0}]})", std::nullopt},
      {R"({"assets":[{"name":"a","size":-5}]})", std::nullopt},
      {R"({"assets":[{"name":"a","size":12.5}]})", std::nullopt},
      {R"({"assets":[{"name":"a","size":"12"}]})", std::nullopt},
      {R"({"assets":[{"name":"a"}]})", std::nullopt},
      {R"({"assets":[{"name":"b","size":12}]})", std::nullopt},
  };
  for (const auto& [record, size] : cases) EXPECT_EQ(release_asset_size(*parse_json(record), "a"), size) << record;
}

// Absence is told by an empty string here, not by nullopt as in the asset lookups.
TEST(ReleaseTag, OnlyAStringTagOfAnObject) {
  const std::pair<const char*, std::string> cases[] = {
      {R"({"tag_name":"v0.6.25","name":"x"})", "v0.6.25"},
      {R"({"tag_name":625})", ""},
      {R"({"tag_name":null})", ""},
      {R"({"name":"v0.6.25"})", ""},
      {R"(["v0.6.25"])", ""},
      {R"("v0.6.25")", ""},
  };
  for (const auto& [record, tag] : cases) EXPECT_EQ(release_tag(*parse_json(record)), tag) << record;
}

}  // namespace
}  // namespace vb
