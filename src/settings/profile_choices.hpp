#pragma once
// The profile's choice fields, each decoded by one table when its text is set,
// so the code below them reads an enum and never compares the texts again.
// The text itself is kept exactly as sent: it is what the record holds, and
// some of it goes out unchanged (a paper size the scanner reports, say).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/image_choices.hpp"

namespace vb {

// The meaning of one choice text; every text has one, an unknown text the
// fall-back its field names. Specialised below for every kind of choice.
template <typename Kind>
Kind decode_choice(std::string_view text);

// A choice field: its text, and the meaning decoded from it once.
template <typename Kind>
class Choice {
 public:
  Choice(std::string text) : text_(std::move(text)), kind_(decode_choice<Kind>(text_)) {}
  Choice(const char* text) : Choice(std::string(text)) {}
  Choice(std::string_view text) : Choice(std::string(text)) {}

  const std::string& text() const { return text_; }
  Kind kind() const { return kind_; }

  // The meaning follows from the text, so the text alone tells two apart.
  friend bool operator==(const Choice& a, const Choice& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
  Kind kind_;
};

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
enum class JpegChroma : std::uint8_t { halved, full };

// The profile's `split`: how one save's pages become documents, and whether
// the scan looks for separator sheets or barcodes.
enum class SplitMode : std::uint8_t { none, blank, barcode, barcode_value, pages };

// The mode of `split`; an unknown text splits at nothing.
SplitMode split_mode(std::string_view split);
inline bool splits_at_barcodes(SplitMode mode) { return mode == SplitMode::barcode || mode == SplitMode::barcode_value; }

// The profile's `intent`: anything but "Photo" is a document.
enum class ScanIntent : std::uint8_t { document, photo };

// The profile's `sides`: "simplex", or two-sided turned over the long or the
// short edge. Any other text is two-sided and taken as "long".
enum class Sides : std::uint8_t { simplex, long_edge, short_edge };
inline bool two_sided(Sides sides) { return sides != Sides::simplex; }

// The named paper sizes of the profile's `page_size`, in the scanner's order.
// "Max" is a row so the names match the front end's list, but it is decoded
// before the rows are consulted and never gives a size.
struct PaperSize {
  std::string_view name;
  float width_mm;
  float height_mm;
};
inline constexpr std::array<PaperSize, 23> PAPER_SIZES{{
    {"A3", 297, 420},         {"A4", 210, 297},          {"A5", 148, 210},          {"A6", 105, 148},
    {"A7", 74, 105},          {"B4", 250, 353},          {"JISB4", 257, 364},       {"ISOB5", 176, 250},
    {"JISB5", 182, 257},      {"ISOB6", 125, 176},       {"Letter", 215.9f, 279.4f}, {"Legal", 215.9f, 355.6f},
    {"Executive", 184.2f, 266.7f}, {"Statement", 139.7f, 215.9f}, {"Ledger", 279.4f, 431.8f},
    {"Tabloid", 279.4f, 431.8f}, {"USCheck", 69.9f, 152.4f}, {"Photo9x13", 89, 127}, {"Photo10x15", 102, 152},
    {"Photo13x18", 127, 178}, {"Photo20x25", 203, 254}, {"BusinessCard", 55, 85}, {"Max", 0, 0},
}};

// The profile's `page_size`: "Auto" (the scanner's area, and paper detection),
// "Max", "Custom" (the profile's own width and height) or a named size; an
// unknown name is A4.
enum class PaperRule : std::uint8_t { named, automatic, max, custom };
struct PageSize {
  PaperRule rule = PaperRule::named;
  PaperSize paper{};  // the size of a named paper
};

// The profile's `edge_fill`: "black", else white.
enum class EdgeFill : std::uint8_t { white, black };

// The profile's `tiff_compression`: "deflate", "none", else LZW.
enum class TiffCompression : std::uint8_t { lzw, deflate, none };

// The profile's `split_side`: which side of a two-sided sheet must be blank
// for it to separate documents. A separator test that is off reads as none;
// any other text is "any".
enum class SplitSide : std::uint8_t { none, front, back, both, any };

// The profile's `send_to`: "email" hands the written files to the mail
// client, anything else only writes them.
enum class SendTo : std::uint8_t { folder, email };

// The profile's `on_exists`: "overwrite", "timestamp", anything else counts.
enum class ExistingFile : std::uint8_t { counter, timestamp, overwrite };

// The profile's `after_save`: open the "folder" or the "file", else nothing.
enum class AfterSave : std::uint8_t { none, folder, file };

// The PDF permission `changes`: "pages", "all", anything else none.
enum class PdfChanges : std::uint8_t { none, pages, all };

// The PDF `cipher`: "rc4", anything else AES with 128-bit keys.
enum class PdfCipherChoice : std::uint8_t { aes128, rc4 };

template <> ColourMode decode_choice<ColourMode>(std::string_view text);
template <> Halftone decode_choice<Halftone>(std::string_view text);
template <> Background decode_choice<Background>(std::string_view text);
template <> Dropout decode_choice<Dropout>(std::string_view text);
template <> StampSides decode_choice<StampSides>(std::string_view text);
template <> FileType decode_choice<FileType>(std::string_view text);
template <> JpegChroma decode_choice<JpegChroma>(std::string_view text);
template <> SplitMode decode_choice<SplitMode>(std::string_view text);
template <> ScanIntent decode_choice<ScanIntent>(std::string_view text);
template <> Sides decode_choice<Sides>(std::string_view text);
template <> PageSize decode_choice<PageSize>(std::string_view text);
template <> EdgeFill decode_choice<EdgeFill>(std::string_view text);
template <> TiffCompression decode_choice<TiffCompression>(std::string_view text);
template <> SplitSide decode_choice<SplitSide>(std::string_view text);
template <> SendTo decode_choice<SendTo>(std::string_view text);
template <> ExistingFile decode_choice<ExistingFile>(std::string_view text);
template <> AfterSave decode_choice<AfterSave>(std::string_view text);
template <> PdfChanges decode_choice<PdfChanges>(std::string_view text);
template <> PdfCipherChoice decode_choice<PdfCipherChoice>(std::string_view text);

}  // namespace vb
