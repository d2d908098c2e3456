#pragma once
// The output files of one save run: pages prepared with their edits and
// stamps, duplex sides joined, documents cut into parts and written in the
// profile's file type, each file followed by its XML sidecar when asked.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_format.hpp"
#include "core/result.hpp"
#include "imaging/barcode_hit.hpp"
#include "imaging/page_edit.hpp"
#include "imaging/page_kind.hpp"
#include "output/output_page.hpp"
#include "output/page_ocr.hpp"
#include "output/pdf_writer.hpp"
#include "output/stored_page.hpp"
#include "settings/profile.hpp"

namespace vb {

// One page of a save request with the viewer's edits and its OCR result.
struct SavePage {
  std::uint32_t id = 0;
  PageEdit edit;
  std::optional<PageOcr> ocr;
};

// One output document.
struct DocumentGroup {
  std::vector<SavePage> pages;
  std::optional<std::string> barcode_value;
};

// The values fixed once per save run.
struct SaveContext {
  std::filesystem::path folder;
  std::string base_name;
  std::string stamp;   // six-digit HHMMSS of the request
  std::string device;  // empty when the request named none
  PdfOptions pdf_options;
  LocalTime save_time;
  // Threads that prepare pages ahead of the writer (load, edit, stamp,
  // encode, compress); 0: one per core. The bytes are the same for any count.
  std::size_t threads = 0;
};

// The session's page map, looked up by id (called with the session locked, so
// the record stays put for the whole run); null for an id it does not hold.
using PageLookup = std::function<const StoredPage*(std::uint32_t id)>;

// The naming rules of the run: the name of document k (1-based) of `count`,
// and the collision rule that turns a name and an extension into the path to
// write, given every path written so far.
struct OutputNaming {
  std::function<std::string(const DocumentGroup& document, std::size_t k, std::size_t count)> document_name;
  std::function<std::filesystem::path(const std::vector<std::filesystem::path>& written, std::string_view name,
                                      std::string_view extension)>
      resolve;
};

// Every written path in writing order, each output file directly followed by
// its sidecar; or the first failure's error string. Files written before a
// failure stay on disk; a file that fails while being written never appears
// under its final name.
Result<std::vector<std::filesystem::path>> write_documents(const std::vector<DocumentGroup>& documents,
                                                           const Profile& profile, const SaveContext& context,
                                                           const PageLookup& pages, const OutputNaming& naming);



}  // namespace vb
