/*
 * Writes a PDF of page images with an invisible text layer, front to back through a sink. begin
 * puts out the header, catalog and page tree, prepare builds the three objects of one page without
 * changing the writer, add writes them in page order, and finish adds the shared objects, the
 * cross-reference table and the trailer. Object numbers follow from the page count and a few
 * flags, so references can be written before their targets. Whether a font is needed is guessed in
 * begin; if the pages prove the guess wrong, finish overwrites the catalog in place.
 */
#include "output/pdf_writer.hpp"

#include <openssl/rand.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/white_space.hpp"
#include "core/code_points.hpp"
#include "core/utf8.hpp"
#include "output/hex_text.hpp"
#include "output/pdf_security.hpp"
#include "output/srgb_icc_profile.hpp"
#include "output/xml_escape.hpp"

#ifndef VELLOBAR_VERSION
#error "VELLOBAR_VERSION must name the program's version"
#endif

namespace vb {
namespace {

// Object numbers, with n pages, F = 1 when any page has words, A = 1 for
// PDF/A and E = 1 when protected:
//   1 Catalog, 2 Pages, 3i+3 / 3i+4 / 3i+5 page, image and content of page i,
//   3n+3 font (F), 3n+3+F Info, 3n+4+F Metadata, 3n+5+F output intent (A),
//   3n+6+F ICC profile (A), 3n+5+F+2A Encrypt (E); Size = 3n+5+F+2A+E.
struct ObjectNumbers {
  // Page count, then three flags that must be 0 or 1, since they are added into the numbers. Two
  // pages with words and nothing else give pages 3 and 6, font 9, Info 10, Metadata 11 and Size
  // 12.
  std::uint32_t n, f, a, e;
  std::uint32_t page(std::size_t i) const { return static_cast<std::uint32_t>(3 * i + 3); }
  // Valid only when f is 1; with f at 0 this is the number of the Info object.
  std::uint32_t font() const { return 3 * n + 3; }
  std::uint32_t info() const { return 3 * n + 3 + f; }
  std::uint32_t metadata() const { return 3 * n + 4 + f; }
  std::uint32_t output_intent() const { return 3 * n + 5 + f; }
  std::uint32_t icc() const { return 3 * n + 6 + f; }
  std::uint32_t encrypt() const { return 3 * n + 5 + f + 2 * a; }
  std::uint32_t size() const { return 3 * n + 5 + f + 2 * a + e; }
};

// The buffer holds even the largest float, which has 39 digits before the point. Infinite and NaN
// values would come out as words, so callers must keep them away from PDF text.
std::string fixed(float value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  return text;
}

// A resolution that is NaN, infinite, zero or negative falls back to 72, which makes one pixel one
// point.
float usable_dpi(float dpi) { return std::isfinite(dpi) && dpi > 0 ? dpi : 72.0f; }

// Used both for the guess in write_pdf and for the filter in prepare; the two must apply the same
// test, or the guess about the font would be wrong.
bool finite_box(const Word& word) {
  return std::isfinite(word.x) && std::isfinite(word.y) && std::isfinite(word.w) && std::isfinite(word.h);
}

std::uint32_t image_width(const PdfImage& image) {
  return std::visit([](const auto& i) { return i.width; }, image);
}
std::uint32_t image_height(const PdfImage& image) {
  return std::visit([](const auto& i) { return i.height; }, image);
}

Result<std::string> zlib_compress(std::string_view data, int level) {
  // compressBound gives the worst case for this input, so the buffer cannot be too small.
  // compress2 then replaces length with the size really used.
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::string out(length, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                               reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
  if (status != Z_OK) return fail(std::string("zlib: ") + zError(status));
  out.resize(length);
  return out;
}

// The two leading bytes FE FF mark the text as UTF-16BE for PDF readers, so "A" becomes FE FF 00
// 41. Empty text still yields the mark.
std::string utf16be_with_mark(std::string_view utf8) {
  std::string out = "\xFE\xFF";
  auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (char32_t c : code_points(utf8)) {
    const Utf16Units units = utf16_units(c);
    for (std::size_t k = 0; k < units.count; ++k) unit(units.units[k]);
  }
  return out;
}

std::string offset_text(const LocalTime& time, bool colon) {
  const std::int32_t offset = time.utc_offset_seconds;
  // The sign is taken off before dividing and printed separately, so both parts stay positive:
  // -12600 seconds are 210 minutes and give -03'30', or -03:30 with the colon form. Seconds short
  // of a full minute are dropped.
  const std::int32_t minutes = std::abs(offset) / 60;
  char text[16];
  std::snprintf(text, sizeof text, colon ? "%c%02d:%02d" : "%c%02d'%02d'", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

// The identifier differs between calls and processes: random bytes, the
// clock and the process id, hashed.
Md5Digest file_identifier() {
  unsigned char random[8] = {};
  // If no random bytes can be had, a counter per thread keeps successive calls in that thread
  // apart even when the clock has not moved.
  if (RAND_bytes(random, sizeof random) != 1) {
    static thread_local std::uint64_t fallback = 0;
    const std::uint64_t value = ++fallback;
    std::memcpy(random, &value, sizeof random);
  }
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const auto pid = static_cast<std::uint32_t>(::getpid());
  // 8 random bytes, 8 of the clock and 4 of the process id fill the 20 exactly.
  char bytes[20];
  std::memcpy(bytes, random, 8);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>((static_cast<std::uint64_t>(nanos) >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<char>((pid >> (8 * i)) & 0xFF);
  return md5_parts({std::string_view(bytes, sizeof bytes)});
}

// Turns one byte per pixel into one bit, leftmost pixel in the highest bit, with 1 for samples of
// 128 and more, which is white in DeviceGray. Each row starts on a new byte, as PDF image data
// requires: a width of 10 takes 2 bytes, and pixel 9 sets bit 0x40 of the second. The caller must
// have checked that samples holds width times height entries.
std::string pack_bilevel(const PdfBilevel& image) {
  const std::size_t row_bytes = (static_cast<std::size_t>(image.width) + 7) / 8;
  std::string packed(row_bytes * image.height, '\0');
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.samples.data() + static_cast<std::size_t>(y) * image.width;
    char* out = packed.data() + static_cast<std::size_t>(y) * row_bytes;
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (row[x] >= 128) out[x / 8] = static_cast<char>(out[x / 8] | (0x80 >> (x % 8)));
  }
  return packed;
}

// The same number and text always give the same bytes; finish relies on this when it compares the
// lengths of two catalogs.
std::string dictionary_object(std::uint32_t number, std::string_view dict) {
  std::string out = std::to_string(number) + " 0 obj\n<< ";
  out += dict;
  out += " >>\nendobj\n";
  return out;
}

std::string content_stream(const std::vector<Word>& words, float page_w, float page_h, float scale) {
  // An image fills the unit square, so the matrix stretches it to the page size. The q and Q pair
  // keeps that matrix from reaching the text that follows.
  std::string text = "q " + fixed(page_w, 2) + " 0 0 " + fixed(page_h, 2) + " 0 0 cm /Im0 Do Q";
  if (words.empty()) return text;
  // Text mode 3 draws nothing, but the words can still be selected and searched.
  text += "\nBT 3 Tr";
  for (const TextLine& line : group_words_into_lines(words)) {
    // All words of a line share one font size and baseline, taken from the highest top and lowest
    // bottom among them, so a selection does not jump between words.
    float top = line.front()->y;
    float bottom = line.front()->y + line.front()->h;
    for (const Word* word : line) {
      top = std::min(top, word->y);
      bottom = std::max(bottom, word->y + word->h);
    }
    const float size = std::max((bottom - top) * scale, 1.0f);
    // Word boxes count pixels down from the top, PDF counts points up from the bottom, hence the
    // subtraction. With page_h 792, scale 0.24, top 100 and bottom 150, size is 12 and the
    // baseline 2.4 + 792 - 36 = 758.4.
    const float baseline = size * 0.2f + (page_h - scale * bottom);
    text += "\n/F1 ";
    text += fixed(size, 2);
    text += " Tf";
    for (const Word* word : line) {
      const std::string bytes = encode_winansi(trim_white_space(word->text));
      // encode_winansi gives one byte per character, so the byte count is the glyph count. At
      // least 1 is used so that a word with no text does not divide by zero.
      const float glyphs = static_cast<float>(std::max<std::size_t>(bytes.size(), 1));
      // Stretches the glyphs horizontally, in per cent, until the word is as wide as its box. Four
      // glyphs at size 12 are 4 * 0.5 * 12 = 24 points wide; a box of 36 points gives 150. The 500
      // must match the widths in font_dictionary.
      const float tz = (word->w * scale) / (glyphs * 500.0f / 1000.0f * size) * 100.0f;
      text += '\n';
      text += fixed(tz, 1);
      text += " Tz 1 0 0 1 ";
      text += fixed(word->x * scale, 2);
      text += ' ';
      text += fixed(baseline, 2);
      text += " Tm <";
      append_hex_upper(text, bytes);
      text += "> Tj";
    }
  }
  text += "\nET";
  return text;
}

constexpr std::string_view font_dictionary_head =
    "/Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 "
    "/Widths [";

std::string font_dictionary() {
  std::string dict(font_dictionary_head);
  // One width for each of the 224 codes from 32 to 255. They are all 500, whatever the real glyphs
  // measure, because content_stream computes its stretching from that figure.
  for (int code = 32; code <= 255; ++code) dict += code == 32 ? "500" : " 500";
  dict += "]";
  return dict;
}

// Windows-1252 codes 0x80..0x9F; 0 marks the five unassigned codes.
constexpr char32_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string_view pdf_producer() { return "Vellobar " VELLOBAR_VERSION; }

// Covers pages first up to but not including last, so 0 and 2 give "3 0 R 6 0 R". The formula must
// stay the same as ObjectNumbers::page.
std::string pdf_kids_list(std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out += ' ';
    out += std::to_string(3 * i + 3) + " 0 R";
  }
  return out;
}

// Yields exactly one byte per code point. ASCII and 0xA0 to 0xFF map to themselves, the table
// covers 0x80 to 0x9F, and the rest, control characters included, becomes '?'. U+017E stands at
// index 30 and so becomes 0x9E.
std::string encode_winansi(std::string_view utf8) {
  std::string out;
  for (char32_t c : code_points(utf8)) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char byte = '?';
    // The test for 0 keeps U+0000 from matching an unassigned slot.
    for (int i = 0; i < 32; ++i)
      if (cp1252_high[i] != 0 && cp1252_high[i] == c) byte = static_cast<char>(0x80 + i);
    out += byte;
  }
  return out;
}

std::string pdf_date(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "D:%04d%02u%02u%02u%02u%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text + offset_text(t, false);
}

std::string xmp_date(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text + offset_text(t, true);
}

// finish passes the same texts, producer and time here as it writes to the Info dictionary, and
// empty fields are left out in both, so the two descriptions of the document agree. A change to
// one side needs the same change on the other.
std::string xmp_packet(const DocInfo& info, std::string_view producer, const LocalTime& time, bool pdfa) {
  const std::string t = xmp_date(time);
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
       "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
       "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
  x += "<dc:format>application/pdf</dc:format>\n";
  if (!info.title.empty())
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(info.title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  if (!info.author.empty())
    x += "<dc:creator><rdf:Seq><rdf:li>" + xml_escape(info.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  if (!info.subject.empty())
    x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(info.subject) +
         "</rdf:li></rdf:Alt></dc:description>\n";
  if (!info.keywords.empty()) x += "<pdf:Keywords>" + xml_escape(info.keywords) + "</pdf:Keywords>\n";
  x += "<pdf:Producer>" + xml_escape(producer) + "</pdf:Producer>\n";
  x += "<xmp:CreatorTool>Vellobar</xmp:CreatorTool>\n";
  x += "<xmp:CreateDate>" + t + "</xmp:CreateDate>\n";
  x += "<xmp:ModifyDate>" + t + "</xmp:ModifyDate>\n";
  x += "<xmp:MetadataDate>" + t + "</xmp:MetadataDate>\n";
  if (pdfa) x += "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n";
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

// Filled by begin and only read afterwards, which lets prepare work without touching the progress
// of the file.
struct PdfFileWriter::State {
  ObjectNumbers numbers{};  // `f` as guessed at the start
  std::optional<PreparedEncryption> encryption;
  Md5Digest id{};
  LocalTime time;
  DocInfo info;
  bool pdfa = false;
  std::uint64_t limit = max_pdf_bytes;
};

Result<PdfFileWriter> PdfFileWriter::begin(std::size_t page_count, bool words_expected, const PdfOptions& options,
                                           PdfSink sink, std::uint64_t size_limit) {
  if (options.pdfa && options.security) return fail("err.pdfa_encrypt");
  auto state = std::make_shared<State>();
  // The identifier comes before the encryption, because the file key is derived from it.
  state->id = options.file_id ? *options.file_id : file_identifier();
  if (options.security) state->encryption = VB_TRY(prepare_pdf_encryption(*options.security, state->id));
  state->time = options.time ? *options.time : local_time_at(std::chrono::system_clock::now());
  state->info = options.info;
  state->pdfa = options.pdfa;
  state->limit = size_limit;
  // Set after the encryption, whose presence decides the last flag.
  state->numbers = {static_cast<std::uint32_t>(page_count), words_expected ? 1u : 0u, options.pdfa ? 1u : 0u,
                    state->encryption ? 1u : 0u};

  PdfFileWriter pdf;
  pdf.fixed_ = std::move(state);
  pdf.sink_ = std::move(sink);
  pdf.words_expected_ = words_expected;
  // Sized for a file with the font: the last number is known only at the end.
  const ObjectNumbers& numbers = pdf.fixed_->numbers;
  // Index 0 is the free entry, so the size is one more than the highest object number. When no
  // words are expected, one extra slot is kept in case a page brings some and the font has to be
  // added.
  pdf.offsets_.assign(numbers.size() + (words_expected ? 0 : 1), 0);

  const bool aes = pdf.fixed_->encryption && pdf.fixed_->encryption->encryption.cipher == PdfCipher::Aes;
  // AESV2 came with PDF 1.6; the other files need no more than 1.4.
  VB_TRY(pdf.write(aes ? "%PDF-1.6\n" : "%PDF-1.4\n"));
  // A comment line with bytes above 0x7F tells transfer tools that the file is binary.
  VB_TRY(pdf.write("%\xE2\xE3\xCF\xD3\n"));
  // Remembered so that finish can overwrite the catalog. The two lines above take 9 + 6 bytes, so
  // it is 15.
  pdf.catalog_at_ = pdf.position_;
  VB_TRY(pdf.write_dictionary(1, pdf.catalog(words_expected)));
  VB_TRY(pdf.write_dictionary(2, "/Type /Pages /Kids [" + pdf_kids_list(0, page_count) + "] /Count " +
                                     std::to_string(page_count)));
  return pdf;
}

// Builds the catalog for either outcome of the guess: with two pages, Metadata is object 11 with
// words and 10 without.
std::string PdfFileWriter::catalog(bool words) const {
  ObjectNumbers numbers = fixed_->numbers;
  numbers.f = words ? 1 : 0;
  std::string text = "/Type /Catalog /Pages 2 0 R /Metadata " + std::to_string(numbers.metadata()) + " 0 R";
  if (fixed_->pdfa) text += " /OutputIntents [" + std::to_string(numbers.output_intent()) + " 0 R]";
  return text;
}

// Reads only the fixed state, so pages may be prepared in any order; add insists on the right one.
// The index is not checked here.
Result<PdfPageObjects> PdfFileWriter::prepare(std::size_t index, PdfPage page) const {
  // Words whose boxes are not finite cannot be placed; they are left out so
  // no "inf" or "nan" enters the content streams.
  std::erase_if(page.words, [](const Word& word) { return !finite_box(word); });
  const ObjectNumbers& numbers = fixed_->numbers;
  const std::uint32_t w = image_width(page.image);
  const std::uint32_t h = image_height(page.image);
  const float dpi = usable_dpi(page.dpi);
  // Pixels to points: 2550 pixels at 300 dpi are 8.5 inches, or 612 points.
  const float page_w = static_cast<float>(w) / dpi * 72.0f;
  const float page_h = static_cast<float>(h) / dpi * 72.0f;
  // An image of width 0 would give 0 / 0 here, so the scale then comes from the resolution alone.
  const float scale = w > 0 ? page_w / static_cast<float>(w) : 72.0f / dpi;
  const std::uint32_t number = numbers.page(index);

  PdfPageObjects out;
  // Set after the filter above, so a page whose words were all dropped asks for no font.
  out.words = !page.words.empty();
  std::string font;
  if (out.words) font = " /Font << /F1 " + std::to_string(numbers.font()) + " 0 R >>";
  out.objects[0] = {number,
                    dictionary_object(number, "/Type /Page /Parent 2 0 R /MediaBox [0 0 " + fixed(page_w, 2) + " " +
                                                  fixed(page_h, 2) + "] /Resources << /XObject << /Im0 " +
                                                  std::to_string(number + 1) + " 0 R >>" + font + " >> /Contents " +
                                                  std::to_string(number + 2) + " 0 R"),
                    {},
                    false};

  const std::string head = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                           std::to_string(h) + " ";
  if (auto* jpeg = std::get_if<PdfJpeg>(&page.image)) {
    const std::string space = jpeg->grey ? "/DeviceGray" : "/DeviceRGB";
    // The 64-bit products below cannot overflow: a JPEG of 100000 bytes is wrapped only if the
    // packed form is under 99000. The filter array names the decoders in the order a reader
    // applies them, Flate first.
    std::string packed = VB_TRY(zlib_compress(jpeg->bytes, 9));
    // Flate on top of DCT only when it saves more than one per cent.
    if (static_cast<std::uint64_t>(packed.size()) * 100 < static_cast<std::uint64_t>(jpeg->bytes.size()) * 99) {
      out.objects[1] = VB_TRY(stream_object(
          number + 1, head + "/ColorSpace " + space + " /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
          std::move(packed)));
    } else {
      out.objects[1] = VB_TRY(stream_object(
          number + 1, head + "/ColorSpace " + space + " /BitsPerComponent 8 /Filter /DCTDecode", std::move(jpeg->bytes)));
    }
  } else {
    const auto& bilevel = std::get<PdfBilevel>(page.image);
    // pack_bilevel reads the samples without bounds checks, so a wrong count must stop here.
    if (bilevel.samples.size() != static_cast<std::size_t>(bilevel.width) * bilevel.height)
      return fail("bilevel page image: sample count does not match its size");
    out.objects[1] = VB_TRY(stream_object(number + 1,
                                          head + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                                          VB_TRY(zlib_compress(pack_bilevel(bilevel), 6))));
  }
  out.objects[2] = VB_TRY(stream_object(number + 2, "", content_stream(page.words, page_w, page_h, scale)));
  return out;
}

// The number of the page object shows which page was prepared, so a skipped or repeated page is
// refused before anything is written.
Status PdfFileWriter::add(PdfPageObjects page) {
  if (next_page_ >= fixed_->numbers.n) return fail("PDF: more pages than the file was begun with");
  if (page.objects[0].number != fixed_->numbers.page(next_page_)) return fail("PDF: pages out of order");
  ++next_page_;
  any_words_ = any_words_ || page.words;
  for (const PdfObjectBytes& object : page.objects) VB_TRY(write_object(object));
  return {};
}

Status PdfFileWriter::finish() {
  if (next_page_ != fixed_->numbers.n) return fail("PDF: pages missing");
  ObjectNumbers numbers = fixed_->numbers;
  numbers.f = any_words_ ? 1 : 0;
  // begin made room for the font in either case; without words the last slot goes, since every
  // number after the font is one lower.
  offsets_.resize(numbers.size());
  if (any_words_) VB_TRY(write_dictionary(numbers.font(), font_dictionary()));

  // PDF/A requires Info and XMP to agree, so Info drops what the XMP drops.
  DocInfo info = fixed_->info;
  if (fixed_->pdfa)
    for (std::string* text : {&info.title, &info.author, &info.subject, &info.keywords})
      *text = xml_drop_invalid(*text);
  // text_string encrypts with the number of the object that will hold the string, so this number
  // must be the one Info is written under.
  const std::uint32_t info_number = numbers.info();
  std::string info_dict;
  const std::pair<const char*, const std::string*> entries[] = {
      {"Title", &info.title}, {"Author", &info.author}, {"Subject", &info.subject}, {"Keywords", &info.keywords}};
  for (const auto& [key, value] : entries)
    if (!value->empty()) info_dict += std::string("/") + key + " " + VB_TRY(text_string(info_number, *value)) + " ";
  const std::string date = VB_TRY(text_string(info_number, pdf_date(fixed_->time)));
  info_dict += "/Creator " + VB_TRY(text_string(info_number, "Vellobar")) + " /Producer " +
               VB_TRY(text_string(info_number, pdf_producer())) + " /CreationDate " + date + " /ModDate " + date;
  VB_TRY(write_dictionary(info_number, info_dict));
  VB_TRY(write_stream(numbers.metadata(), "/Type /Metadata /Subtype /XML",
                      xmp_packet(info, pdf_producer(), fixed_->time, fixed_->pdfa)));

  if (fixed_->pdfa) {
    const std::string condition = VB_TRY(text_string(numbers.output_intent(), "sRGB IEC61966-2.1"));
    VB_TRY(write_dictionary(numbers.output_intent(), "/Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier " +
                                                         condition + " /Info " + condition + " /DestOutputProfile " +
                                                         std::to_string(numbers.icc()) + " 0 R"));
    VB_TRY(write_stream(numbers.icc(), "/N 3", std::string(srgb_icc_profile())));
  }
  // Written as it is: a reader needs O, U and P in the clear to derive the key.
  if (fixed_->encryption) VB_TRY(write_dictionary(numbers.encrypt(), fixed_->encryption->dictionary));

  std::string id_hex;
  append_hex_upper(id_hex, std::string_view(reinterpret_cast<const char*>(fixed_->id.data()), fixed_->id.size()));
  std::string trailer = "/Root 1 0 R /Info " + std::to_string(info_number) + " 0 R /ID [<" + id_hex + "> <" + id_hex +
                        ">]";
  if (fixed_->encryption) trailer += " /Encrypt " + std::to_string(numbers.encrypt()) + " 0 R";

  // Taken before the table is written, since startxref must point at its first byte.
  const std::uint64_t xref_at = position_;
  std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    // Each entry is exactly 20 bytes, which lets readers jump straight to an object: ten digits of
    // offset, five of generation, and a two-byte line end of space and newline.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
    table += entry;
  }
  table += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref_at) + "\n%%EOF\n";
  VB_TRY(write(table));

  if (any_words_ != words_expected_) {
    // The numbers after the font moved by one; they never change their digit
    // count (3n+4 and 3n+5 are never one below a power of ten), so the
    // catalog keeps its length and every offset stays right.
    std::string corrected = dictionary_object(1, catalog(any_words_));
    if (corrected.size() != dictionary_object(1, catalog(words_expected_)).size())
      return fail("PDF: the catalog changed its length");
    // Goes past write, so the position and the size limit are not touched; the equal length keeps
    // the next object intact.
    VB_TRY(sink_.write_at(catalog_at_, corrected));
  }
  return {};
}

Status PdfFileWriter::write(std::string_view bytes) {
  // Counts these bytes before the test, so a file that ends exactly at the limit is still
  // accepted.
  position_ += bytes.size();
  // Checked before the bytes go out, so a file too large is never written.
  if (position_ > fixed_->limit)
    return fail("the PDF would be larger than " + std::to_string(fixed_->limit) +
                " bytes, more than its cross-reference table can address");
  return sink_.write(bytes);
}

Status PdfFileWriter::write_object(const PdfObjectBytes& object) {
  // The offset is that of the object's first byte, so it is stored before the head moves the
  // position on.
  offsets_[object.number] = position_;
  VB_TRY(write(object.head));
  if (!object.stream) return {};
  VB_TRY(write(object.data));
  return write("\nendstream\nendobj\n");
}

// Strings inside the dictionary must already have gone through text_string; nothing is encrypted
// here.
Status PdfFileWriter::write_dictionary(std::uint32_t number, std::string_view dict) {
  return write_object({number, dictionary_object(number, dict), {}, false});
}

Status PdfFileWriter::write_stream(std::uint32_t number, std::string_view dict, std::string data) {
  return write_object(VB_TRY(stream_object(number, dict, std::move(data))));
}

Result<PdfObjectBytes> PdfFileWriter::stream_object(std::uint32_t number, std::string_view dict,
                                                    std::string data) const {
  // Encryption comes after any compression by the caller and before Length is written, because AES
  // changes the size: 100 bytes become 16 + 112 = 128.
  if (fixed_->encryption) data = VB_TRY(encrypt_object_data(fixed_->encryption->encryption, number, data));
  std::string head = std::to_string(number) + " 0 obj\n<< ";
  head += dict;
  head += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
  return PdfObjectBytes{number, std::move(head), std::move(data), true};
}

// Hex digits need no escaping, whatever bytes encryption produces. Unencrypted, "A" becomes
// <FEFF0041>.
Result<std::string> PdfFileWriter::text_string(std::uint32_t number, std::string_view text) const {
  std::string bytes = utf16be_with_mark(text);
  if (fixed_->encryption) bytes = VB_TRY(encrypt_object_data(fixed_->encryption->encryption, number, bytes));
  std::string out = "<";
  append_hex_upper(out, bytes);
  out += ">";
  return out;
}

Result<std::string> write_pdf(const std::vector<PdfPage>& pages, const PdfOptions& options) {
  return write_pdf(pages, options, max_pdf_bytes);
}

Result<std::string> write_pdf(const std::vector<PdfPage>& pages, const PdfOptions& options, std::uint64_t size_limit) {
  // The same test as the filter in prepare, so the guess holds and finish has no catalog to
  // correct.
  const bool words = std::any_of(pages.begin(), pages.end(), [](const PdfPage& page) {
    return std::any_of(page.words.begin(), page.words.end(), finite_box);
  });
  std::string out;
  // Both functions refer to the local string, so the sink must not be used after this function
  // returns.
  PdfSink sink{[&out](std::string_view bytes) -> Status {
                 out += bytes;
                 return {};
               },
               [&out](std::uint64_t offset, std::string_view bytes) -> Status {
                 out.replace(offset, bytes.size(), bytes);
                 return {};
               }};
  PdfFileWriter pdf = VB_TRY(PdfFileWriter::begin(pages.size(), words, options, std::move(sink), size_limit));
  for (std::size_t i = 0; i < pages.size(); ++i) VB_TRY(pdf.add(VB_TRY(pdf.prepare(i, pages[i]))));
  VB_TRY(pdf.finish());
  return out;
}

}  // namespace vb
