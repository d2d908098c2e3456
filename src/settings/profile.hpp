#pragma once
// One scan shortcut as the back end reads it from the `scan` and `save`
// arguments. Every key has a default, so {} and [] are complete profiles.
// Texts are kept as sent and never checked against the values the front end
// offers; a choice field decodes its text as it is set (settings/profile_choices),
// an unlisted text to its field's fall-back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_fwd.hpp"
#include "core/result.hpp"
#include "settings/barcode_options.hpp"
#include "settings/destination.hpp"
#include "settings/doc_info.hpp"
#include "settings/pdf_security.hpp"
#include "settings/profile_choices.hpp"
#include "settings/stamp_options.hpp"

namespace vb {

// The 44 fields in declaration order: the order of the key table and of the
// array form. Never reorder.
struct Profile {
  Choice<ScanIntent> intent = "Document";
  Choice<Sides> sides = "simplex";
  Choice<PageSize> page_size = "A4";
  float custom_w = 210;  // mm
  float custom_h = 297;  // mm
  bool deskew = false;
  std::string source = "Feeder";  // "Feeder" or "Platen": asked of the scanner as it is, so only a text
  Choice<ColourMode> color = "RGB24";
  Choice<Halftone> halftone = "errdiff";
  std::uint8_t threshold = 0;  // 0 automatic
  std::int32_t brightness = 0;
  std::int32_t contrast = 0;
  Choice<Background> background = "none";
  Choice<Dropout> dropout = "none";
  bool despeckle = false;
  std::uint32_t resolution = 300;  // dpi
  bool remove_blank = false;
  std::uint8_t blank_sensitivity = 50;
  float blank_margin = 5;              // per cent of the page
  std::array<float, 4> edges{0, 0, 0, 0};  // mm: top, left, right, bottom
  Choice<EdgeFill> edge_fill = "white";
  bool merge_duplex = false;
  Choice<FileType> file_type = "pdf";
  std::uint8_t quality = 85;
  Choice<JpegChroma> chroma = "420";
  Choice<TiffCompression> tiff_compression = "lzw";
  bool separate_pages = false;
  Choice<SplitMode> split = "none";
  std::uint32_t split_pages = 1;
  Choice<SplitSide> split_side = "any";
  Choice<SendTo> send_to = "folder";
  std::string folder;              // empty selects the default output folder
  Choice<ExistingFile> on_exists = "counter";
  Choice<AfterSave> after_save = "none";
  DocInfo pdf_info;
  std::optional<PdfSecurity> pdf_security;  // none: an unprotected PDF
  bool pdfa = false;
  bool xml_sidecar = false;
  std::vector<Field> xml_fields;
  BarcodeOptions barcode;
  bool barcode_drop_separator = false;
  bool barcode_filename = false;
  std::optional<StampOptions> stamp;  // none: no stamp
  std::vector<Destination> destinations;

  bool operator==(const Profile&) const = default;
};

inline constexpr std::size_t profile_field_count = 44;

Profile profile_defaults();

// A JSON object (by key) or array (by position); any other value fails with
// the type message for "struct Profile".
Result<Profile> profile_from_value(const Json& value);

// The field number of a key, compared byte for byte; profile_field_count for
// any other key, a known key in other letter case included.
std::size_t profile_field_index(std::string_view key);

// Exactly four numbers, as 32-bit floats; also the crop of page edits.
Result<std::array<float, 4>> read_float4(const Json& value);

}  // namespace vb
