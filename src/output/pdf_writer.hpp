#pragma once
// One document part as the bytes of one PDF file: every page one image that
// fills it, an optional invisible text layer of OCR words, the document
// information and XMP metadata, PDF/A-2B or the standard security handler.
// Object numbers and layout are fixed (see the object table in the .cpp), so
// readers and tests can rely on them. The file is written front to back
// through a sink, a page at a time, so its size never sits in memory; no file
// is touched here.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

// Where a file's bytes go, in writing order. `write_at` puts bytes over as
// many written before: the catalog, when the pages showed that the file needs
// a font after all, or none.
struct PdfSink {
  std::function<Status(std::string_view bytes)> write;
  std::function<Status(std::uint64_t offset, std::string_view bytes)> write_at;
};

// One object of the file: `head` runs from "n 0 obj" to a stream's data (or
// is the whole object), `data` is the stream's data.
struct PdfObjectBytes {
  std::uint32_t number = 0;
  std::string head;
  std::string data;
  bool stream = false;
};

// A page's page, image and content objects made ready to write: the image
// compressed, and in a protected file every stream encrypted. This is the
// costly part of a page, and it may run on any thread.
struct PdfPageObjects {
  std::array<PdfObjectBytes, 3> objects;
  bool words = false;  // the page names the font
};

// One file written front to back: begin(), every page's prepare() (in any
// order, on any thread) and add() (in page order), then finish().
class PdfFileWriter {
 public:
  // Writes the header, the catalog and the page tree of a file of
  // `page_count` pages. `words_expected` says whether a page will have words;
  // the catalog names the objects after the font for that guess, and is
  // written again at the end when the pages say otherwise.
  static Result<PdfFileWriter> begin(std::size_t page_count, bool words_expected, const PdfOptions& options,
                                     PdfSink sink, std::uint64_t size_limit = max_pdf_bytes);
  // Page `index`'s objects. Reads nothing the writer changes, so any number
  // of pages may be prepared at once.
  Result<PdfPageObjects> prepare(std::size_t index, PdfPage page) const;
  // The pages in order, each once.
  Status add(PdfPageObjects page);
  // The font, Info, Metadata, PDF/A and Encrypt objects, the cross-reference
  // table and the trailer.
  Status finish();

 private:
  PdfFileWriter() = default;
  Status write(std::string_view bytes);
  Status write_object(const PdfObjectBytes& object);
  Status write_dictionary(std::uint32_t number, std::string_view dict);
  Status write_stream(std::uint32_t number, std::string_view dict, std::string data);
  Result<PdfObjectBytes> stream_object(std::uint32_t number, std::string_view dict, std::string data) const;
  Result<std::string> text_string(std::uint32_t number, std::string_view text) const;
  std::string catalog(bool words) const;

  struct State;
  std::shared_ptr<const State> fixed_;  // what every page reads: numbers, keys
  PdfSink sink_;
  std::vector<std::uint64_t> offsets_;
  std::uint64_t position_ = 0;
  std::uint64_t catalog_at_ = 0;
  std::size_t next_page_ = 0;
  bool words_expected_ = false;
  bool any_words_ = false;
};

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
