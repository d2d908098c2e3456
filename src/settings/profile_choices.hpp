#pragma once
// The profile's choice texts that the scan and the save act on, each decoded
// by one table, so the code below them never compares the texts again.
#include <cstdint>
#include <string_view>

namespace vb {

enum class FileFormat : std::uint8_t { pdf, tiff, jpeg, png, bmp, txt, rtf, docx };

// One value of the profile's `file_type`.
struct FileType {
  std::string_view name;
  FileFormat format;
  std::string_view extension;  // without the dot
  bool text_layer;             // the recognised words lie under the image
  bool text_export;            // made of the recognised text alone: no image, no stamp
  bool file_per_page;          // every page its own file, whatever the grouping
};

// The entry of `name`; an unknown name is written as a JPEG, as "jpeg" is.
const FileType& file_type_named(std::string_view name);

// The profile's `chroma`: "444" keeps every colour sample of a JPEG; anything
// else ("420") halves them in both directions.
bool full_chroma(std::string_view chroma);

// The profile's `split`: how one save's pages become documents, and whether
// the scan looks for separator sheets or barcodes.
enum class SplitMode : std::uint8_t { none, blank, barcode, barcode_value, pages };

// The mode of `split`; an unknown text splits at nothing.
SplitMode split_mode(std::string_view split);
inline bool splits_at_barcodes(SplitMode mode) { return mode == SplitMode::barcode || mode == SplitMode::barcode_value; }

}  // namespace vb
