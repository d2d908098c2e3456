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
  std::uint32_t n, f, a, e;
  std::uint32_t page(std::size_t i) const { return static_cast<std::uint32_t>(3 * i + 3); }
  std::uint32_t font() const { return 3 * n + 3; }
  std::uint32_t info() const { return 3 * n + 3 + f; }
  std::uint32_t metadata() const { return 3 * n + 4 + f; }
  std::uint32_t output_intent() const { return 3 * n + 5 + f; }
  std::uint32_t icc() const { return 3 * n + 6 + f; }
  std::uint32_t encrypt() const { return 3 * n + 5 + f + 2 * a; }
  std::uint32_t size() const { return 3 * n + 5 + f + 2 * a + e; }
};

std::string fixed(float value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  return text;
}

float usable_dpi(float dpi) { return std::isfinite(dpi) && dpi > 0 ? dpi : 72.0f; }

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
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::string out(length, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                               reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
  if (status != Z_OK) return fail(std::string("zlib: ") + zError(status));
  out.resize(length);
  return out;
}

std::string utf16be_with_mark(std::string_view utf8) {
  std::string out = "\xFE\xFF";
  auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (char32_t c : code_points(utf8)) {
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string offset_text(const LocalTime& time, bool colon) {
  const std::int32_t offset = time.utc_offset_seconds;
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
  if (RAND_bytes(random, sizeof random) != 1) {
    static thread_local std::uint64_t fallback = 0;
    const std::uint64_t value = ++fallback;
    std::memcpy(random, &value, sizeof random);
  }
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const auto pid = static_cast<std::uint32_t>(::getpid());
  char bytes[20];
  std::memcpy(bytes, random, 8);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>((static_cast<std::uint64_t>(nanos) >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<char>((pid >> (8 * i)) & 0xFF);
  return md5_parts({std::string_view(bytes, sizeof bytes)});
}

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

class PdfBuilder {
 public:
  PdfBuilder(std::uint32_t size, const std::optional<PdfEncryption>& encryption, std::uint64_t limit)
      : offsets_(size, 0), encryption_(encryption), limit_(limit) {}

  std::string& buffer() { return out_; }

  Status object(std::uint32_t number, std::string_view dict) {
    offsets_[number] = out_.size();
    out_ += std::to_string(number) + " 0 obj\n<< ";
    out_ += dict;
    out_ += " >>\nendobj\n";
    return check_size();
  }

  Status stream(std::uint32_t number, std::string_view dict, std::string_view data) {
    std::string encrypted;
    if (encryption_) {
      encrypted = VB_TRY(encrypt_object_data(*encryption_, number, data));
      data = encrypted;
    }
    offsets_[number] = out_.size();
    out_ += std::to_string(number) + " 0 obj\n<< ";
    out_ += dict;
    out_ += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    out_ += data;
    out_ += "\nendstream\nendobj\n";
    return check_size();
  }

  Result<std::string> text_string(std::uint32_t number, std::string_view text) const {
    std::string bytes = utf16be_with_mark(text);
    if (encryption_) bytes = VB_TRY(encrypt_object_data(*encryption_, number, bytes));
    std::string out = "<";
    append_hex_upper(out, bytes);
    out += ">";
    return out;
  }

  Status finish(std::string_view trailer_entries) {
    const std::uint64_t xref_at = out_.size();
    out_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
      out_ += entry;
    }
    out_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " ";
    out_ += trailer_entries;
    out_ += " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return check_size();
  }

 private:
  Status check_size() const {
    if (out_.size() > limit_)
      return fail("the PDF would be larger than " + std::to_string(limit_) +
                  " bytes, more than its cross-reference table can address");
    return {};
  }

  std::string out_;
  std::vector<std::uint64_t> offsets_;
  std::optional<PdfEncryption> encryption_;
  std::uint64_t limit_;
};

std::string content_stream(const std::vector<Word>& words, float page_w, float page_h, float scale) {
  std::string text = "q " + fixed(page_w, 2) + " 0 0 " + fixed(page_h, 2) + " 0 0 cm /Im0 Do Q";
  if (words.empty()) return text;
  text += "\nBT 3 Tr";
  for (const TextLine& line : group_words_into_lines(words)) {
    float top = line.front()->y;
    float bottom = line.front()->y + line.front()->h;
    for (const Word* word : line) {
      top = std::min(top, word->y);
      bottom = std::max(bottom, word->y + word->h);
    }
    const float size = std::max((bottom - top) * scale, 1.0f);
    const float baseline = size * 0.2f + (page_h - scale * bottom);
    text += "\n/F1 ";
    text += fixed(size, 2);
    text += " Tf";
    for (const Word* word : line) {
      const std::string bytes = encode_winansi(trim_white_space(word->text));
      const float glyphs = static_cast<float>(std::max<std::size_t>(bytes.size(), 1));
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

Status write_page(PdfBuilder& pdf, const ObjectNumbers& numbers, std::size_t index, const PdfPage& page,
                  const std::vector<Word>& words) {
  const std::uint32_t w = image_width(page.image);
  const std::uint32_t h = image_height(page.image);
  const float dpi = usable_dpi(page.dpi);
  const float page_w = static_cast<float>(w) / dpi * 72.0f;
  const float page_h = static_cast<float>(h) / dpi * 72.0f;
  const float scale = w > 0 ? page_w / static_cast<float>(w) : 72.0f / dpi;
  const std::uint32_t number = numbers.page(index);

  std::string font;
  if (!words.empty()) font = " /Font << /F1 " + std::to_string(numbers.font()) + " 0 R >>";
  VB_TRY(pdf.object(number, "/Type /Page /Parent 2 0 R /MediaBox [0 0 " + fixed(page_w, 2) + " " + fixed(page_h, 2) +
                                "] /Resources << /XObject << /Im0 " + std::to_string(number + 1) + " 0 R >>" + font +
                                " >> /Contents " + std::to_string(number + 2) + " 0 R"));

  const std::string head = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                           std::to_string(h) + " ";
  if (const auto* jpeg = std::get_if<PdfJpeg>(&page.image)) {
    const std::string space = jpeg->grey ? "/DeviceGray" : "/DeviceRGB";
    const std::string packed = VB_TRY(zlib_compress(jpeg->bytes, 9));
    // Flate on top of DCT only when it saves more than one per cent.
    if (static_cast<std::uint64_t>(packed.size()) * 100 < static_cast<std::uint64_t>(jpeg->bytes.size()) * 99) {
      VB_TRY(pdf.stream(number + 1,
                        head + "/ColorSpace " + space + " /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
                        packed));
    } else {
      VB_TRY(pdf.stream(number + 1, head + "/ColorSpace " + space + " /BitsPerComponent 8 /Filter /DCTDecode",
                        jpeg->bytes));
    }
  } else {
    const auto& bilevel = std::get<PdfBilevel>(page.image);
    if (bilevel.samples.size() != static_cast<std::size_t>(bilevel.width) * bilevel.height)
      return fail("bilevel page image: sample count does not match its size");
    const std::string packed = VB_TRY(zlib_compress(pack_bilevel(bilevel), 6));
    VB_TRY(pdf.stream(number + 1, head + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode", packed));
  }
  return pdf.stream(number + 2, "", content_stream(words, page_w, page_h, scale));
}

constexpr std::string_view font_dictionary_head =
    "/Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 "
    "/Widths [";

std::string font_dictionary() {
  std::string dict(font_dictionary_head);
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

std::string pdf_kids_list(std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out += ' ';
    out += std::to_string(3 * i + 3) + " 0 R";
  }
  return out;
}

std::string encode_winansi(std::string_view utf8) {
  std::string out;
  for (char32_t c : code_points(utf8)) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char byte = '?';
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

Result<std::string> write_pdf(const std::vector<PdfPage>& pages, const PdfOptions& options) {
  return write_pdf(pages, options, max_pdf_bytes);
}

Result<std::string> write_pdf(const std::vector<PdfPage>& pages, const PdfOptions& options, std::uint64_t size_limit) {
  if (options.pdfa && options.security) return fail("err.pdfa_encrypt");
  const Md5Digest id = options.file_id ? *options.file_id : file_identifier();
  std::optional<PreparedEncryption> prepared;
  if (options.security) prepared = VB_TRY(prepare_pdf_encryption(*options.security, id));
  const LocalTime time = options.time ? *options.time : local_time_at(std::chrono::system_clock::now());

  // Words whose boxes are not finite cannot be placed; they are left out so
  // no "inf" or "nan" enters the content streams.
  std::vector<std::vector<Word>> words(pages.size());
  bool any_words = false;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const Word& word : pages[i].words)
      if (finite_box(word)) words[i].push_back(word);
    any_words = any_words || !words[i].empty();
  }

  const ObjectNumbers numbers{static_cast<std::uint32_t>(pages.size()), any_words ? 1u : 0u, options.pdfa ? 1u : 0u,
                              prepared ? 1u : 0u};
  std::optional<PdfEncryption> encryption;
  if (prepared) encryption = prepared->encryption;
  PdfBuilder pdf(numbers.size(), encryption, size_limit);

  const bool aes = prepared && prepared->encryption.cipher == PdfCipher::Aes;
  pdf.buffer() += aes ? "%PDF-1.6\n" : "%PDF-1.4\n";
  pdf.buffer() += "%\xE2\xE3\xCF\xD3\n";

  std::string catalog = "/Type /Catalog /Pages 2 0 R /Metadata " + std::to_string(numbers.metadata()) + " 0 R";
  if (options.pdfa) catalog += " /OutputIntents [" + std::to_string(numbers.output_intent()) + " 0 R]";
  VB_TRY(pdf.object(1, catalog));
  VB_TRY(pdf.object(2, "/Type /Pages /Kids [" + pdf_kids_list(0, pages.size()) + "] /Count " +
                           std::to_string(pages.size())));
  for (std::size_t i = 0; i < pages.size(); ++i) VB_TRY(write_page(pdf, numbers, i, pages[i], words[i]));
  if (any_words) VB_TRY(pdf.object(numbers.font(), font_dictionary()));

  // PDF/A requires Info and XMP to agree, so Info drops what the XMP drops.
  DocInfo info = options.info;
  if (options.pdfa)
    for (std::string* text : {&info.title, &info.author, &info.subject, &info.keywords})
      *text = xml_drop_invalid(*text);
  const std::uint32_t info_number = numbers.info();
  std::string info_dict;
  const std::pair<const char*, const std::string*> entries[] = {
      {"Title", &info.title}, {"Author", &info.author}, {"Subject", &info.subject}, {"Keywords", &info.keywords}};
  for (const auto& [key, value] : entries)
    if (!value->empty()) info_dict += std::string("/") + key + " " + VB_TRY(pdf.text_string(info_number, *value)) + " ";
  const std::string date = VB_TRY(pdf.text_string(info_number, pdf_date(time)));
  info_dict += "/Creator " + VB_TRY(pdf.text_string(info_number, "Vellobar")) + " /Producer " +
               VB_TRY(pdf.text_string(info_number, pdf_producer())) + " /CreationDate " + date + " /ModDate " + date;
  VB_TRY(pdf.object(info_number, info_dict));
  VB_TRY(pdf.stream(numbers.metadata(), "/Type /Metadata /Subtype /XML",
                    xmp_packet(info, pdf_producer(), time, options.pdfa)));

  if (options.pdfa) {
    const std::string condition = VB_TRY(pdf.text_string(numbers.output_intent(), "sRGB IEC61966-2.1"));
    VB_TRY(pdf.object(numbers.output_intent(), "/Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier " +
                                                   condition + " /Info " + condition + " /DestOutputProfile " +
                                                   std::to_string(numbers.icc()) + " 0 R"));
    VB_TRY(pdf.stream(numbers.icc(), "/N 3", srgb_icc_profile()));
  }
  if (prepared) VB_TRY(pdf.object(numbers.encrypt(), prepared->dictionary));

  std::string id_hex;
  append_hex_upper(id_hex, std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
  std::string trailer = "/Root 1 0 R /Info " + std::to_string(info_number) + " 0 R /ID [<" + id_hex + "> <" + id_hex +
                        ">]";
  if (prepared) trailer += " /Encrypt " + std::to_string(numbers.encrypt()) + " 0 R";
  VB_TRY(pdf.finish(trailer));
  return std::move(pdf.buffer());
}

}  // namespace vb
