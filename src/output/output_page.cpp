/*
 * Turns a prepared page into what the PDF writer takes: JPEG bytes or bilevel samples, plus word
 * boxes in the pixels of that image. load_page_for_output first tries the stored file's own bytes,
 * judged by their frame header, and otherwise loads, converts and encodes the page. Loading is
 * mutually recursive: load_prepared_image hands a pair to load_page_with_ocr, which calls it again
 * for both sides until an unpaired page is decoded.
 */
#include "output/output_page.hpp"

#include "core/read_file.hpp"
#include "imaging/codec.hpp"
#include "imaging/convert.hpp"
#include "imaging/join.hpp"

#include <algorithm>

namespace vb {
namespace {

// Frame headers use C0 to CF, but C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
// conditions) lie in the same range and hold no image size.
bool is_frame_marker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Big-endian, so 0x03 0x20 gives 800. The casts stop sign extension of bytes from 0x80 up; the
// caller must make sure that at + 1 is inside `bytes`.
std::uint32_t big16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) |
         static_cast<unsigned char>(bytes[at + 1]);
}

// Returns the header and not just a yes or no, because load_page_for_output needs the size for the
// embedded image. A zero width or height counts as unusable.
std::optional<JpegHeader> passable_jpeg(std::string_view bytes, PageKind kind) {
  auto header = read_jpeg_header(bytes);
  if (!header || header->width == 0 || header->height == 0) return std::nullopt;
  if (header->components != (kind == PageKind::Gray ? 1 : 3)) return std::nullopt;
  return *header;
}

Result<PdfJpeg> encoded_page(Image image, const PreparedPage& page, OutputJpeg jpeg) {
  // Converting before encoding makes the component count agree with the grey flag set below.
  image = page.kind == PageKind::Gray ? to_grey(std::move(image)) : to_rgb(std::move(image));
  std::string bytes = VB_TRY(encode_jpeg(image, jpeg.quality, jpeg.chroma444, page.dpi));
  return PdfJpeg{std::move(bytes), image.width, image.height, page.kind == PageKind::Gray};
}

}  // namespace

bool stored_jpeg_usable(std::string_view bytes, PageKind kind) { return passable_jpeg(bytes, kind).has_value(); }

Result<JpegHeader> read_jpeg_header(std::string_view bytes) {
  if (!bytes.starts_with("\xFF\xD8")) return fail("The image format could not be determined");
  std::size_t at = 2;
  // Four bytes cover the marker and its length field, so both can be read without a further check.
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return fail("JPEG: marker expected");
    const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // TEM and the restart markers stand alone; reading a length after them would take unrelated
    // bytes for a segment size.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    // After end of image or start of scan there are no more header segments to walk, so the search
    // ends in the failure below.
    if (marker == 0xD9 || marker == 0xDA) break;
    const std::uint32_t length = big16(bytes, at + 2);
    // The length counts its own two bytes, so less than 2 is invalid. A segment reaching past the
    // end stops the walk before its content is read.
    if (length < 2 || at + 2 + length > bytes.size()) break;
    if (is_frame_marker(marker)) {
      // Marker (2), length (2), precision (1), height (2), width (2) and component count (1) put
      // the fields at offsets 5, 7 and 9. A length of 8 reaches exactly through the count.
      if (length < 8) break;
      return JpegHeader{big16(bytes, at + 7), big16(bytes, at + 5), static_cast<std::uint8_t>(bytes[at + 9])};
    }
    at += 2 + length;
  }
  return fail("JPEG: no frame header before the image data");
}

bool PreparedPage::has_words() const {
  if (pair) return pair->front.has_words() || pair->back.has_words();
  return std::any_of(ocr.begin(), ocr.end(), [](const PageOcr& page) { return !page.words.empty(); });
}

PreparedPage join_pair(PreparedPage front, PreparedPage back) {
  PreparedPage joined;
  // Barcodes, resolution and kind must be read before both pages are moved into the pair below.
  joined.pair_barcodes = merge_duplex_barcodes(front.barcodes(), back.barcodes());
  joined.dpi = front.dpi;
  // Two black-and-white sides give a grey page, so a joined page goes out as a JPEG and not as
  // bilevel samples.
  joined.kind = front.kind != PageKind::Color && back.kind != PageKind::Color ? PageKind::Gray : PageKind::Color;
  joined.pair = std::make_shared<const DuplexPair>(DuplexPair{std::move(front), std::move(back)});
  return joined;
}

// With a front of 800 x 1000 and a back of 600 x 900 the results are stated for 1400 x 1000. A
// back word at x 60, recognised at width 600, lands at 860.
std::vector<PageOcr> merge_duplex_words(const std::vector<PageOcr>& front, const std::vector<PageOcr>& back, float fw,
                                        float fh, float bw, float bh) {
  std::vector<PageOcr> out;
  const float width = fw + bw;
  const float height = std::max(fh, bh);
  for (const PageOcr& ocr : front) out.push_back({width, height, scale_word_boxes(ocr, fw, fh, 0.0f)});
  for (const PageOcr& ocr : back) out.push_back({width, height, scale_word_boxes(ocr, bw, bh, fw)});
  return out;
}

std::vector<BarcodeHit> merge_duplex_barcodes(const std::vector<BarcodeHit>& front,
                                              const std::vector<BarcodeHit>& back) {
  std::vector<BarcodeHit> out = front;
  out.insert(out.end(), back.begin(), back.end());
  return out;
}

Result<LoadedPage> load_page_with_ocr(const PreparedPage& page) {
  if (!page.pair) return LoadedPage{VB_TRY(load_prepared_image(page)), page.ocr};
  // Both sides are loaded in full, edits included, since the word boxes must be scaled to the
  // sizes the images have at joining.
  const Image left = VB_TRY(load_prepared_image(page.pair->front));
  const Image right = VB_TRY(load_prepared_image(page.pair->back));
  std::vector<PageOcr> ocr = merge_duplex_words(page.pair->front.ocr, page.pair->back.ocr,
                                                static_cast<float>(left.width), static_cast<float>(left.height),
                                                static_cast<float>(right.width), static_cast<float>(right.height));
  return LoadedPage{join_side_by_side(left, right), std::move(ocr)};
}

Result<Image> load_prepared_image(const PreparedPage& page) {
  // A pair has no stored record of its own, so this branch must come before the null check.
  if (page.pair) return VB_TRY(load_page_with_ocr(page)).image;
  if (page.stored == nullptr) return fail("err.page_missing");
  const std::string bytes = VB_TRY(read_file(page.stored->file));
  Image image = VB_TRY(decode_image(bytes));
  if (page.edit) return page.edit(std::move(image));
  return image;
}

Result<std::vector<PageOcr>> prepared_ocr(const PreparedPage& page) {
  if (!page.pair) return page.ocr;
  return VB_TRY(load_page_with_ocr(page)).ocr;
}

Result<PdfPage> load_page_for_output(const PreparedPage& page, OutputJpeg jpeg, bool text_layer) {
  PdfPage out;
  out.dpi = page.dpi;
  std::optional<PdfJpeg> embedded;
  if (page.may_keep_stored_jpeg()) {
    std::string stored = VB_TRY(read_file(page.stored->file));
    // If the bytes do not suit the page's kind, `embedded` stays empty and the page takes the
    // decoding path below, which reads the file again.
    if (const auto header = passable_jpeg(stored, page.kind))
      embedded = PdfJpeg{std::move(stored), header->width, header->height, page.kind == PageKind::Gray};
  }
  // A pair's words are known only with its sides' sizes.
  std::vector<PageOcr> pair_ocr;
  if (!embedded) {
    Image image;
    if (page.pair) {
      LoadedPage loaded = VB_TRY(load_page_with_ocr(page));
      image = std::move(loaded.image);
      pair_ocr = std::move(loaded.ocr);
    } else {
      image = VB_TRY(load_prepared_image(page));
    }
    if (page.kind == PageKind::BlackWhite) {
      Image grey = to_grey(std::move(image));
      out.image = PdfBilevel{std::move(grey.pixels), grey.width, grey.height};
    } else {
      embedded = VB_TRY(encoded_page(std::move(image), page, jpeg));
    }
  }
  if (embedded) out.image = std::move(*embedded);
  // The size comes from the image that goes out, since edits may have changed it from the size the
  // words were recognised at.
  const auto width = static_cast<float>(std::visit([](const auto& i) { return i.width; }, out.image));
  const auto height = static_cast<float>(std::visit([](const auto& i) { return i.height; }, out.image));
  if (text_layer) {
    // A pair's own `ocr` is left empty by join_pair, so its words come from the loading step
    // above.
    for (const PageOcr& ocr : page.pair ? pair_ocr : page.ocr) {
      std::vector<Word> words = scale_word_boxes(ocr, width, height, 0.0f);
      out.words.insert(out.words.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    }
  }
  return out;
}


}  // namespace vb
