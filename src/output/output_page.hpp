#pragma once
// A page ready for the writers, and its form for the PDF: an unchanged colour
// or grey page keeps its stored JPEG bytes (never decoded, never compressed
// again); edited and file-less pages are encoded once; black-and-white pages
// become bilevel samples.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "imaging/barcode_hit.hpp"
#include "imaging/image.hpp"
#include "imaging/page_kind.hpp"
#include "output/page_ocr.hpp"
#include "output/pdf_writer.hpp"
#include "output/stored_page.hpp"

namespace vb {

struct DuplexPair;

// A page of the session, or a duplex pair. A page may carry edits (turn,
// crop, tone, stamp) that are applied each time its image is loaded, and a
// pair is joined each time it is loaded, so a document never holds more than
// the pages in flight. Neither the stored record nor its barcodes are copied.
struct PreparedPage {
  const StoredPage* stored = nullptr;        // the session's record, which stays put for the run; null for a pair
  std::shared_ptr<const DuplexPair> pair;    // the two sides of a joined pair
  std::vector<PageOcr> ocr;                  // empty or the page's own; a pair's are its sides'
  std::vector<BarcodeHit> pair_barcodes;     // a pair's: the front's, then the back's
  std::function<Result<Image>(Image)> edit;  // empty: the stored file is used unchanged
  float dpi = 0;
  PageKind kind = PageKind::Color;

  bool unchanged() const { return !pair && stored && !edit; }
  // A colour or grey page without edits may go out as its stored JPEG,
  // when those bytes prove usable for its kind.
  bool may_keep_stored_jpeg() const { return kind != PageKind::BlackWhite && unchanged(); }
  bool has_words() const;
  const std::vector<BarcodeHit>& barcodes() const { return pair ? pair_barcodes : stored->barcodes; }
};

struct DuplexPair {
  PreparedPage front;
  PreparedPage back;
};

// Front and back side by side as one page.
PreparedPage join_pair(PreparedPage front, PreparedPage back);

// The joined page's OCR: the front's results scaled to fw x fh, the back's to
// bw x bh and moved right by fw, all stated for the joined size.
std::vector<PageOcr> merge_duplex_words(const std::vector<PageOcr>& front, const std::vector<PageOcr>& back, float fw,
                                        float fh, float bw, float bh);
std::vector<BarcodeHit> merge_duplex_barcodes(const std::vector<BarcodeHit>& front,
                                              const std::vector<BarcodeHit>& back);

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t components = 0;
};

// Size and component count from a JPEG's frame header; the scan data is not
// touched.
Result<JpegHeader> read_jpeg_header(std::string_view bytes);

// The stored bytes may stand for the page unchanged only when they are a JPEG
// whose colour layout is the one the page's kind declares (one component for
// grey, three for colour); a PNG, CMYK or grey data on a colour page would
// make a broken or mislabelled image.
bool stored_jpeg_usable(std::string_view bytes, PageKind kind);

// The page's image: the stored file decoded (format from its content) with
// its edits applied, or a pair's sides loaded and joined.
Result<Image> load_prepared_image(const PreparedPage& page);

// The image with the OCR results that apply to it: a pair's sides' words
// moved to where each side lands in the joined image.
struct LoadedPage {
  Image image;
  std::vector<PageOcr> ocr;
};
Result<LoadedPage> load_page_with_ocr(const PreparedPage& page);

// The OCR results for the page's image; a pair's sides are loaded to learn
// their sizes.
Result<std::vector<PageOcr>> prepared_ocr(const PreparedPage& page);

struct OutputJpeg {
  std::uint8_t quality = 85;
  bool chroma444 = false;
};

Result<PdfPage> load_page_for_output(const PreparedPage& page, OutputJpeg jpeg, bool text_layer);

}  // namespace vb
