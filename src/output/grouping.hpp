#pragma once
// How one save's page list becomes documents: split at separators, every n
// pages, or at barcodes.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_choices.hpp"

namespace vb {

struct GroupingSettings {
  SplitMode split = SplitMode::none;
  std::uint32_t split_pages = 0;
  bool barcode_drop_separator = false;
};

// One output document: positions into the request's page list (never a
// separator, never empty) and the barcode text that opened it.
struct DocumentPositions {
  std::vector<std::size_t> positions;
  std::optional<std::string> barcode_value;
};

// The first barcode text of a stored page, or none (no such page, no barcode).
using FirstBarcode = std::function<std::optional<std::string>(std::uint32_t id)>;

// `ids` are the request's page ids in order, 0 marking a separator. Never fails.
std::vector<DocumentPositions> group_documents(std::span<const std::uint32_t> ids, const GroupingSettings& settings,
                                               const FirstBarcode& first_barcode);

}  // namespace vb
