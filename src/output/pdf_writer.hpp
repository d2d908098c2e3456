#pragma once
// One document part as the bytes of one PDF file: every page one image that
// fills it, an optional invisible text layer of OCR words, the document
// information and XMP metadata, PDF/A-2B or the standard security handler.
// Object numbers and layout are fixed (see the object table in the .cpp), so
// readers and tests can rely on them. No file is touched here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/date_format.hpp"
#include "core/result.hpp"
#include "output/page_ocr.hpp"
#include "settings/doc_info.hpp"
#include "settings/pdf_security.hpp"

namespace vb {

// A complete JPEG file, embedded unchanged (DCT-encoded).
struct PdfJpeg {
  std::string bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool grey = false;  // /DeviceGray instead of /DeviceRGB
};

// 8-bit grey samples, rows top to bottom, written as a 1-bit image: 128 and
// above white, below black.
struct PdfBilevel {
  std::vector<std::uint8_t> samples;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

using PdfImage = std::variant<PdfJpeg, PdfBilevel>;

struct PdfPage {
  PdfImage image;
  float dpi = 0;             // sets the page size; 0, negative or not finite counts as 72
  std::vector<Word> words;   // OCR words in pixels of the image; empty: no text layer
};

struct PdfOptions {
  DocInfo info;
  std::optional<Security> security;  // none: unprotected
  std::optional<LocalTime> time;     // none: the local time when writing starts
  bool pdfa = false;                 // PDF/A-2B; refused together with security
  // None: a fresh identifier for every file. A fixed one makes the bytes
  // reproducible, so a change of the writer can be checked against them.
  std::optional<std::array<std::uint8_t, 16>> file_id;
};

// The largest file the cross-reference table's ten-digit offsets can address.
inline constexpr std::uint64_t max_pdf_bytes = 9'999'999'999;

Result<std::string> write_pdf(const std::vector<PdfPage>& pages, const PdfOptions& options);
// The same with a smaller size limit, for tests of the limit.
Result<std::string> write_pdf(const std::vector<PdfPage>& pages, const PdfOptions& options, std::uint64_t size_limit);

// Helpers of the writer, public for their tests.
std::string pdf_kids_list(std::size_t first, std::size_t last);
// One Windows-1252 byte per character; unmapped characters give '?'.
std::string encode_winansi(std::string_view utf8);
// "D:YYYYMMDDHHMMSS+hh'mm'".
std::string pdf_date(const LocalTime& time);
// "YYYY-MM-DDTHH:MM:SS+hh:mm".
std::string xmp_date(const LocalTime& time);
std::string xmp_packet(const DocInfo& info, std::string_view producer, const LocalTime& time, bool pdfa);
// The product name and version written as Producer.
std::string_view pdf_producer();

}  // namespace vb
