/*
 * Decodes the profile's file type, chroma and split texts through constant tables searched by
 * exact, case-sensitive name. Each decoding function handles a miss itself, so an unknown text
 * yields a fallback value and not an error.
 */
#include "settings/profile_choices.hpp"

#include <algorithm>
#include <array>

namespace vb {
namespace {

// name, format, extension, text layer, text export, one file per page
constexpr std::array<FileType, 9> file_types = {{
    {"pdf", FileFormat::pdf, "pdf", false, false, false},
    {"pdf_ocr", FileFormat::pdf, "pdf", true, false, false},
    {"tiff", FileFormat::tiff, "tif", false, false, false},
    {"jpeg", FileFormat::jpeg, "jpg", false, false, true},
    {"png", FileFormat::png, "png", false, false, true},
    {"bmp", FileFormat::bmp, "bmp", false, false, true},
    {"txt", FileFormat::txt, "txt", false, true, false},
    {"rtf", FileFormat::rtf, "rtf", false, true, false},
    {"docx", FileFormat::docx, "docx", false, true, false},
}};
// Tied to the row's position: inserting a row above "jpeg" without changing the index would make
// another type the fallback.
constexpr const FileType& jpeg_type = file_types[3];

struct ChromaChoice {
  std::string_view name;
  bool full;
};
constexpr std::array<ChromaChoice, 2> chroma_choices = {{{"420", false}, {"444", true}}};

struct SplitChoice {
  std::string_view name;
  SplitMode mode;
};
constexpr std::array<SplitChoice, 5> split_choices = {{
    {"none", SplitMode::none},
    {"blank", SplitMode::blank},
    {"barcode", SplitMode::barcode},
    {"barcode_value", SplitMode::barcode_value},
    {"pages", SplitMode::pages},
}};

// Gives an iterator into the caller's table, or its end for a miss. The table is taken by
// reference so that the iterator stays valid after the return.
template <typename Table>
auto find_named(const Table& table, std::string_view name) {
  return std::ranges::find(table, name, [](const auto& entry) { return entry.name; });
}

}  // namespace

const FileType& file_type_named(std::string_view name) {
  const auto it = find_named(file_types, name);
  return it != file_types.end() ? *it : jpeg_type;
}

bool full_chroma(std::string_view chroma) {
  const auto it = find_named(chroma_choices, chroma);
  return it != chroma_choices.end() && it->full;
}

SplitMode split_mode(std::string_view split) {
  const auto it = find_named(split_choices, split);
  // Exact names win over the prefix test below: "barcode_value" keeps its own mode, while
  // "barcode_x" becomes barcode and "Barcode" becomes none.
  if (it != split_choices.end()) return it->mode;
  // Any other text that begins with "barcode" splits where a page carries a
  // code, as the grouping has always read it.
  return split.starts_with("barcode") ? SplitMode::barcode : SplitMode::none;
}

}  // namespace vb
