#pragma once
// A page ready for the writers, and its form for the PDF: an unchanged colour
// or grey page keeps its stored JPEG bytes (never decoded, never compressed
// again); edited and file-less pages are encoded once; black-and-white pages
// become bilevel samples.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "imaging/barcode_hit.hpp"
#include "imaging/image.hpp"
#include "imaging/page_kind.hpp"
#include "output/page_ocr.hpp"
#include "output/pdf_writer.hpp"

namespace vb {

// Exactly one of image and file is set. A page with a file may carry edits
// (turn, crop, tone, stamp) that are applied each time its image is loaded,
// so a document of edited pages never holds more than one raster at a time.
struct PreparedPage {
  std::optional<Image> image;                  // a joined pair
  std::vector<PageOcr> ocr;                    // empty, the page's own, or both sides of a joined pair
  std::vector<BarcodeHit> barcodes;
  std::optional<std::filesystem::path> file;   // the stored page file
  std::function<Result<Image>(Image)> edit;    // empty: the stored file is used unchanged
  float dpi = 0;
  PageKind kind = PageKind::Color;

  bool unchanged() const { return !image && file && !edit; }
};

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

// The page's image: a copy of `image`, else the stored file decoded (format
// from its content) with its edits applied, else "err.page_missing".
Result<Image> load_prepared_image(const PreparedPage& page);

struct OutputJpeg {
  std::uint8_t quality = 85;
  bool chroma444 = false;
};

Result<PdfPage> load_page_for_output(const PreparedPage& page, OutputJpeg jpeg, bool text_layer);
// Every page of a part in order; the first failure ends it.
Result<std::vector<PdfPage>> next_pdf_page(const std::vector<PreparedPage>& pages, OutputJpeg jpeg, bool text_layer);

}  // namespace vb
