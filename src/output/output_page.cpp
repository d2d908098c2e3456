#include "output/output_page.hpp"

#include "core/read_file.hpp"
#include "imaging/codec.hpp"
#include "imaging/convert.hpp"

namespace vb {
namespace {

bool is_frame_marker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::uint32_t big16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) |
         static_cast<unsigned char>(bytes[at + 1]);
}

std::optional<JpegHeader> passable_jpeg(std::string_view bytes, PageKind kind) {
  auto header = read_jpeg_header(bytes);
  if (!header || header->width == 0 || header->height == 0) return std::nullopt;
  if (header->components != (kind == PageKind::Gray ? 1 : 3)) return std::nullopt;
  return *header;
}

Result<PdfJpeg> encoded_page(const PreparedPage& page, OutputJpeg jpeg) {
  Image image = VB_TRY(load_prepared_image(page));
  image = page.kind == PageKind::Gray ? to_grey(std::move(image)) : to_rgb(std::move(image));
  std::string bytes = VB_TRY(encode_jpeg(image, jpeg.quality, jpeg.chroma444, page.dpi));
  return PdfJpeg{std::move(bytes), image.width, image.height, page.kind == PageKind::Gray};
}

}  // namespace

bool stored_jpeg_usable(std::string_view bytes, PageKind kind) { return passable_jpeg(bytes, kind).has_value(); }

Result<JpegHeader> read_jpeg_header(std::string_view bytes) {
  if (!bytes.starts_with("\xFF\xD8")) return fail("The image format could not be determined");
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return fail("JPEG: marker expected");
    const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;
    const std::uint32_t length = big16(bytes, at + 2);
    if (length < 2 || at + 2 + length > bytes.size()) break;
    if (is_frame_marker(marker)) {
      if (length < 8) break;
      return JpegHeader{big16(bytes, at + 7), big16(bytes, at + 5), static_cast<std::uint8_t>(bytes[at + 9])};
    }
    at += 2 + length;
  }
  return fail("JPEG: no frame header before the image data");
}

Result<Image> load_prepared_image(const PreparedPage& page) {
  if (page.image) return *page.image;
  if (!page.file) return fail("err.page_missing");
  const std::string bytes = VB_TRY(read_file(*page.file));
  Image image = VB_TRY(decode_image(bytes));
  if (page.edit) return page.edit(std::move(image));
  return image;
}

Result<PdfPage> load_page_for_output(const PreparedPage& page, OutputJpeg jpeg, bool text_layer) {
  PdfPage out;
  out.dpi = page.dpi;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (page.kind == PageKind::BlackWhite) {
    Image grey = to_grey(VB_TRY(load_prepared_image(page)));
    width = grey.width;
    height = grey.height;
    out.image = PdfBilevel{std::move(grey.pixels), width, height};
  } else {
    std::optional<PdfJpeg> embedded;
    if (page.unchanged()) {
      std::string stored = VB_TRY(read_file(*page.file));
      if (const auto header = passable_jpeg(stored, page.kind))
        embedded = PdfJpeg{std::move(stored), header->width, header->height, page.kind == PageKind::Gray};
    }
    if (!embedded) embedded = VB_TRY(encoded_page(page, jpeg));
    width = embedded->width;
    height = embedded->height;
    out.image = std::move(*embedded);
  }
  if (text_layer) {
    for (const PageOcr& ocr : page.ocr) {
      std::vector<Word> words =
          scale_word_boxes(ocr, static_cast<float>(width), static_cast<float>(height), 0.0f);
      out.words.insert(out.words.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    }
  }
  return out;
}

Result<std::vector<PdfPage>> next_pdf_page(const std::vector<PreparedPage>& pages, OutputJpeg jpeg, bool text_layer) {
  std::vector<PdfPage> out;
  out.reserve(pages.size());
  for (const PreparedPage& page : pages) out.push_back(VB_TRY(load_page_for_output(page, jpeg, text_layer)));
  return out;
}

}  // namespace vb
