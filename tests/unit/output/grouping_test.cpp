/*
 * Runs the page grouping over a table of id lists, settings and barcodes. Id 0 marks a separator
 * sheet. The expected positions are indices into the id list with separators counted, so {0, 1, 2,
 * 0, 0, 3, 0} gives {1, 2} and {5}; empty groups produce no document.
 */
#include "output/grouping.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

// Needs one entry in values for each one in positions, as both are read with the same index.
struct GroupCase {
  const char* name;
  std::vector<std::uint32_t> ids;
  vb::GroupingSettings settings;
  std::map<std::uint32_t, std::string> barcodes;
  std::vector<std::vector<std::size_t>> positions;
  std::vector<std::optional<std::string>> values;
};

TEST(GroupDocuments, Table) {
  using S = vb::GroupingSettings;
  using M = vb::SplitMode;
  // In barcode mode each code starts a document; when the code sheets are dropped, a last sheet
  // "Y" with no pages after it leaves no document. In value mode only a changed value starts one:
  // pages before the first code join its document, and a repeated "1" continues it.
  const GroupCase cases[] = {
      {"empty", {}, S{M::none}, {}, {}, {}},
      {"separators only", {0, 0}, S{M::none}, {}, {}, {}},
      {"none with separators", {0, 1, 2, 0, 0, 3, 0}, S{M::none}, {}, {{1, 2}, {5}}, {std::nullopt, std::nullopt}},
      {"pages restart at separator", {1, 2, 0, 3, 4, 5, 6}, S{M::pages, 3}, {}, {{0, 1}, {3, 4, 5}, {6}}, {std::nullopt, std::nullopt, std::nullopt}},
      {"pages of two", {1, 2, 3, 4, 5}, S{M::pages, 2}, {}, {{0, 1}, {2, 3}, {4}}, {std::nullopt, std::nullopt, std::nullopt}},
      {"pages zero acts as one", {1, 2}, S{M::pages, 0}, {}, {{0}, {1}}, {std::nullopt, std::nullopt}},
      {"blank is separator mode", {1, 2, 3}, S{M::blank, 1}, {}, {{0, 1, 2}}, {std::nullopt}},
      {"barcode without codes", {1, 2}, S{M::barcode}, {}, {{0, 1}}, {std::nullopt}},
      {"barcode start", {1, 2, 3, 4}, S{M::barcode}, {{2, "X"}, {4, "Y"}}, {{0}, {1, 2}, {3}}, {std::nullopt, "X", "Y"}},
      {"barcode start dropping the separator", {1, 2, 3, 4}, S{M::barcode, 0, true}, {{2, "X"}, {4, "Y"}}, {{0}, {2}}, {std::nullopt, "X"}},
      {"barcode ignores separators", {1, 0, 2}, S{M::barcode}, {{2, "X"}}, {{0}, {2}}, {std::nullopt, "X"}},
      {"barcode value", {1, 2, 3, 4, 5}, S{M::barcode_value}, {{2, "1"}, {4, "1"}, {5, "2"}}, {{0, 1, 2, 3}, {4}}, {"1", "2"}},
      {"barcode value is case-sensitive", {1, 2}, S{M::barcode_value}, {{1, "a"}, {2, "A"}}, {{0}, {1}}, {"a", "A"}},
  };
  for (const GroupCase& c : cases) {
    const auto barcodes = c.barcodes;
    const auto documents = vb::group_documents(c.ids, c.settings, [&](std::uint32_t id) -> std::optional<std::string> {
      const auto it = barcodes.find(id);
      return it == barcodes.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    // Stops here on a wrong count, since the loop indexes the expected lists by document.
    ASSERT_EQ(documents.size(), c.positions.size()) << c.name;
    for (std::size_t i = 0; i < documents.size(); ++i) {
      EXPECT_EQ(documents[i].positions, c.positions[i]) << c.name << " document " << i;
      EXPECT_EQ(documents[i].barcode_value, c.values[i]) << c.name << " document " << i;
    }
  }
}

}  // namespace
