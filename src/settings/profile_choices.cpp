/*
 * Turns the texts of a profile's choice fields into enum values or table rows. Each kind has a
 * constant table of exact names, and decode_choice looks the text up there, mostly through
 * named_or, which supplies that kind's fall-back when no row matches. File types, split modes and
 * page sizes need more than one plain look-up and have their own logic. No text is rejected here,
 * so a misspelled setting quietly takes the fall-back. The tables are compile-time constants, so
 * they are ready even for a Choice built during static initialisation.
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
// Tied to the row order above: inserting or moving a row before "jpeg" changes what an unknown
// file type becomes.
constexpr const FileType& jpeg_type = file_types[3];

// One table row. The element count of each table must equal its rows: too large a count still
// compiles and adds a row with an empty name, which an empty text would then match.
template <typename Kind>
struct Named {
  std::string_view name;
  Kind kind;
};

// Every text is compared exactly, letter case included.
constexpr std::array<Named<ColourMode>, 5> colour_modes{{
    {"Auto", ColourMode::automatic},
    {"RGB24", ColourMode::rgb24},
    {"Grayscale8", ColourMode::grayscale8},
    {"BlackAndWhite1", ColourMode::black_and_white1},
    {"Halftone", ColourMode::halftone},
}};
constexpr std::array<Named<Halftone>, 2> halftones{{{"errdiff", Halftone::error_diffusion}, {"bayer", Halftone::bayer}}};
constexpr std::array<Named<Background>, 3> backgrounds{{
    {"none", Background::none},
    {"remove", Background::remove},
    {"smooth", Background::smooth},
}};
constexpr std::array<Named<Dropout>, 4> dropouts{{
    {"none", Dropout::none},
    {"red", Dropout::red},
    {"green", Dropout::green},
    {"blue", Dropout::blue},
}};
constexpr std::array<Named<StampSides>, 3> stamp_sides{{
    {"both", StampSides::both},
    {"front", StampSides::front},
    {"back", StampSides::back},
}};
constexpr std::array<Named<JpegChroma>, 2> chromas{{{"420", JpegChroma::halved}, {"444", JpegChroma::full}}};
constexpr std::array<Named<SplitMode>, 5> split_modes{{
    {"none", SplitMode::none},
    {"blank", SplitMode::blank},
    {"barcode", SplitMode::barcode},
    {"barcode_value", SplitMode::barcode_value},
    {"pages", SplitMode::pages},
}};
constexpr std::array<Named<ScanIntent>, 2> intents{{{"Document", ScanIntent::document}, {"Photo", ScanIntent::photo}}};
constexpr std::array<Named<Sides>, 3> sides{{
    {"simplex", Sides::simplex},
    {"long", Sides::long_edge},
    {"short", Sides::short_edge},
}};
// These texts carry no size of their own, so they stand apart from PAPER_SIZES.
constexpr std::array<Named<PaperRule>, 3> paper_rules{{
    {"Auto", PaperRule::automatic},
    {"Max", PaperRule::max},
    {"Custom", PaperRule::custom},
}};
// Depends on "A4" staying the second row of PAPER_SIZES in the header.
constexpr const PaperSize& a4_paper = PAPER_SIZES[1];
constexpr std::array<Named<EdgeFill>, 2> edge_fills{{{"white", EdgeFill::white}, {"black", EdgeFill::black}}};
constexpr std::array<Named<TiffCompression>, 3> tiff_compressions{{
    {"lzw", TiffCompression::lzw},
    {"deflate", TiffCompression::deflate},
    {"none", TiffCompression::none},
}};
constexpr std::array<Named<SplitSide>, 5> split_sides{{
    {"none", SplitSide::none},
    {"front", SplitSide::front},
    {"back", SplitSide::back},
    {"both", SplitSide::both},
    {"any", SplitSide::any},
}};
constexpr std::array<Named<SendTo>, 2> send_tos{{{"folder", SendTo::folder}, {"email", SendTo::email}}};
constexpr std::array<Named<ExistingFile>, 3> existing_files{{
    {"counter", ExistingFile::counter},
    {"timestamp", ExistingFile::timestamp},
    {"overwrite", ExistingFile::overwrite},
}};
constexpr std::array<Named<AfterSave>, 3> after_saves{{
    {"none", AfterSave::none},
    {"folder", AfterSave::folder},
    {"file", AfterSave::file},
}};
constexpr std::array<Named<PdfChanges>, 3> pdf_changes{{
    {"none", PdfChanges::none},
    {"pages", PdfChanges::pages},
    {"all", PdfChanges::all},
}};
constexpr std::array<Named<PdfCipherChoice>, 2> pdf_ciphers{{
    {"aes128", PdfCipherChoice::aes128},
    {"rc4", PdfCipherChoice::rc4},
}};

// Works on any table whose rows have a `name`, so FileType and PaperSize rows are searched like
// Named ones. Gives the end iterator when nothing matches; with duplicate names the first row
// wins.
template <typename Table>
auto find_named(const Table& table, std::string_view name) {
  return std::ranges::find(table, name, [](const auto& entry) { return entry.name; });
}

template <typename Kind, std::size_t N>
Kind named_or(const std::array<Named<Kind>, N>& table, std::string_view text, Kind fallback) {
  const auto it = find_named(table, text);
  return it != table.end() ? it->kind : fallback;
}

}  // namespace

// The reference points into a constant table, so it stays valid for the whole run and does not
// depend on `name`.
const FileType& file_type_named(std::string_view name) {
  const auto it = find_named(file_types, name);
  return it != file_types.end() ? *it : jpeg_type;
}

// Uses the same table and fall-back as decode_choice<JpegChroma>; the two must change together.
// "422", for instance, is not listed and gives false.
bool full_chroma(std::string_view chroma) { return named_or(chromas, chroma, JpegChroma::halved) == JpegChroma::full; }

SplitMode split_mode(std::string_view split) {
  const auto it = find_named(split_modes, split);
  // The exact match has to come first, or "barcode_value" would be caught by the prefix test and
  // lose its own mode. "barcode_x" gives barcode, "Barcode" gives none.
  if (it != split_modes.end()) return it->kind;
  // Any other text that begins with "barcode" splits where a page carries a
  // code, as the grouping has always read it.
  return split.starts_with("barcode") ? SplitMode::barcode : SplitMode::none;
}

// The fall-back is no row of the table, so an unlisted text such as "rgb24" stays distinguishable
// from every listed mode.
template <>
ColourMode decode_choice<ColourMode>(std::string_view text) {
  return named_or(colour_modes, text, ColourMode::other);
}
template <>
Halftone decode_choice<Halftone>(std::string_view text) {
  return named_or(halftones, text, Halftone::error_diffusion);
}
template <>
Background decode_choice<Background>(std::string_view text) {
  return named_or(backgrounds, text, Background::none);
}
// Unlike Background, an unlisted text does not become none but other, so callers can tell the two
// apart.
template <>
Dropout decode_choice<Dropout>(std::string_view text) {
  return named_or(dropouts, text, Dropout::other);
}
template <>
StampSides decode_choice<StampSides>(std::string_view text) {
  return named_or(stamp_sides, text, StampSides::both);
}
// Copies the row. For an unlisted text such as "tif" the copy's name is "jpeg", while
// Choice::text() still gives "tif".
template <>
FileType decode_choice<FileType>(std::string_view text) {
  return file_type_named(text);
}
template <>
JpegChroma decode_choice<JpegChroma>(std::string_view text) {
  return named_or(chromas, text, JpegChroma::halved);
}
template <>
SplitMode decode_choice<SplitMode>(std::string_view text) {
  return split_mode(text);
}
template <>
ScanIntent decode_choice<ScanIntent>(std::string_view text) {
  return named_or(intents, text, ScanIntent::document);
}
template <>
Sides decode_choice<Sides>(std::string_view text) {
  // Whatever is not "simplex" asks for both sides; only "short" turns the backs.
  return named_or(sides, text, Sides::long_edge);
}
template <>
PageSize decode_choice<PageSize>(std::string_view text) {
  const auto rule = find_named(paper_rules, text);
  // The paper stays empty here, with zero width and height, so check the rule before using the
  // size.
  if (rule != paper_rules.end()) return {rule->kind, {}};
  const auto paper = find_named(PAPER_SIZES, text);
  // "Letter" gives 215.9 by 279.4 mm; "letter" matches no row and gives A4, 210 by 297 mm, still
  // under the rule named.
  return {PaperRule::named, paper != PAPER_SIZES.end() ? *paper : a4_paper};
}
template <>
EdgeFill decode_choice<EdgeFill>(std::string_view text) {
  return named_or(edge_fills, text, EdgeFill::white);
}
// "none" must match exactly to switch compression off; "None" gives LZW.
template <>
TiffCompression decode_choice<TiffCompression>(std::string_view text) {
  return named_or(tiff_compressions, text, TiffCompression::lzw);
}
// The fall-back differs from the listed "none": a misspelled "none" leaves the separator test on,
// for any side.
template <>
SplitSide decode_choice<SplitSide>(std::string_view text) {
  return named_or(split_sides, text, SplitSide::any);
}
template <>
SendTo decode_choice<SendTo>(std::string_view text) {
  return named_or(send_tos, text, SendTo::folder);
}
// Overwriting needs the exact text; "Overwrite" falls back to counter.
template <>
ExistingFile decode_choice<ExistingFile>(std::string_view text) {
  return named_or(existing_files, text, ExistingFile::counter);
}
template <>
AfterSave decode_choice<AfterSave>(std::string_view text) {
  return named_or(after_saves, text, AfterSave::none);
}
// An unlisted text grants the least: no changes.
template <>
PdfChanges decode_choice<PdfChanges>(std::string_view text) {
  return named_or(pdf_changes, text, PdfChanges::none);
}
template <>
PdfCipherChoice decode_choice<PdfCipherChoice>(std::string_view text) {
  return named_or(pdf_ciphers, text, PdfCipherChoice::aes128);
}

}  // namespace vb
