/*
 * Splits a save's page list into documents, each a list of positions into `ids` rather than page
 * ids. Barcode modes first gather the non-separator pages and their barcode texts into two
 * parallel lists, then group those; the other modes walk `ids` directly and split at zeros. The
 * helpers may leave documents without pages behind, so group_documents removes them as its last
 * step.
 */
#include "output/grouping.hpp"

#include <algorithm>

namespace vb {
namespace {

// One document is open from the start, so back() is valid for the first page. With split_pages 2
// in page mode, ids 5 6 7 0 8 give the positions {0,1}, {2} and {4}: the count restarts after a
// zero.
std::vector<DocumentPositions> by_separators(std::span<const std::uint32_t> ids, const GroupingSettings& settings) {
  const bool count_pages = settings.split == SplitMode::pages;
  // With 0 the size test below would hold even for an empty document, so 0 counts as 1.
  const std::size_t per_document = std::max<std::uint32_t>(settings.split_pages, 1);
  std::vector<DocumentPositions> documents(1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0) {
      documents.emplace_back();
      continue;
    }
    if (count_pages && documents.back().positions.size() >= per_document) documents.emplace_back();
    documents.back().positions.push_back(i);
  }
  return documents;
}

// A page without text, or with the current text again, stays in the current document. Texts none,
// A, none, B give two documents: three pages under A, one under B.
std::vector<DocumentPositions> by_barcode_value(const std::vector<std::size_t>& pages,
                                                const std::vector<std::optional<std::string>>& texts) {
  std::vector<DocumentPositions> documents;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::optional<std::string>& text = texts[k];
    if (documents.empty()) {
      documents.push_back({{pages[k]}, text});
      continue;
    }
    DocumentPositions& current = documents.back();
    if (text && current.barcode_value && *text != *current.barcode_value) {
      documents.push_back({{pages[k]}, text});
      continue;
    }
    if (text && !current.barcode_value) current.barcode_value = text;
    current.positions.push_back(pages[k]);
  }
  return documents;
}

// Here a repeated text opens a new document too; pages before the first barcode form one without a
// barcode value.
std::vector<DocumentPositions> by_barcode_start(const std::vector<std::size_t>& pages,
                                                const std::vector<std::optional<std::string>>& texts, bool drop_separator) {
  std::vector<DocumentPositions> documents;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    if (texts[k]) {
      documents.push_back({{}, texts[k]});
      // A dropped page still lends its text to the document. If no page follows before the next
      // barcode, the document stays empty and is erased in group_documents.
      if (!drop_separator) documents.back().positions.push_back(pages[k]);
      continue;
    }
    if (documents.empty()) documents.emplace_back();
    documents.back().positions.push_back(pages[k]);
  }
  return documents;
}

}  // namespace

std::vector<DocumentPositions> group_documents(std::span<const std::uint32_t> ids, const GroupingSettings& settings,
                                               const FirstBarcode& first_barcode) {
  std::vector<DocumentPositions> documents;
  if (splits_at_barcodes(settings.split)) {
    // Separators play no part when barcodes decide.
    std::vector<std::size_t> pages;
    std::vector<std::optional<std::string>> texts;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == 0) continue;
      pages.push_back(i);
      texts.push_back(first_barcode(ids[i]));
    }
    documents = settings.split == SplitMode::barcode_value ? by_barcode_value(pages, texts)
                                                  : by_barcode_start(pages, texts, settings.barcode_drop_separator);
  } else {
    documents = by_separators(ids, settings);
  }
  std::erase_if(documents, [](const DocumentPositions& d) { return d.positions.empty(); });
  return documents;
}

}  // namespace vb
