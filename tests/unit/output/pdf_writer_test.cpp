/*
 * Builds pages from generated JPEG, bilevel or filler data, has write_pdf or PdfFileWriter turn
 * them into a PDF, and checks the bytes directly or through qpdf, poppler and lcms2 tools. The
 * helper `write` also puts the file on disk for those tools; object_types and trailer_entry read
 * its structure back. Many expectations rest on the numbering: catalog 1, page tree 2, then three
 * objects per page (page, image, content), then the optional font, Info, metadata, and the PDF/A
 * or encryption objects. Times are fixed, and file identifiers too where whole files are compared.
 */
#include "output/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/json.hpp"
#include "pdf_test_tools.hpp"
#include "output/hex_text.hpp"
#include "output/pdf_security.hpp"
#include "output/srgb_icc_profile.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace vb::testing;

namespace {

// The 3600 is the offset from UTC in seconds and appears in the dates as +01:00.
const vb::LocalTime save_time{2025, 3, 14, 9, 26, 53, 3600, "CET"};

// The same dpi goes into the JPEG header and the page. At the default of 300, a pixel is 72 / 300
// = 0.24 points.
vb::PdfPage jpeg_page(std::uint32_t w, std::uint32_t h, bool grey = false, float dpi = 300) {
  vb::PdfJpeg jpeg{test_jpeg(w, h, grey ? vb::PixelFormat::grey8 : vb::PixelFormat::rgb8, dpi), w, h, grey};
  return {jpeg, dpi, {}};
}

vb::PdfOptions options_at(const vb::LocalTime& time = save_time) {
  vb::PdfOptions options;
  options.time = time;
  return options;
}

// Keeps the temporary folder together with the file in it, so hold on to the object for as long as
// a command still reads `path`.
struct WrittenPdf {
  TempFolder folder;
  fs::path path;
  std::string bytes;
};

// A failed write is reported as a test failure, but the result is still an object with empty bytes
// and path, so callers can dereference it without a null check.
std::unique_ptr<WrittenPdf> write(const std::vector<vb::PdfPage>& pages, const vb::PdfOptions& options) {
  auto out = std::make_unique<WrittenPdf>();
  auto bytes = vb::write_pdf(pages, options);
  EXPECT_TRUE(bytes) << bytes.error();
  if (!bytes) return out;
  out->bytes = *bytes;
  out->path = write_bytes(out->folder.path / "out.pdf", out->bytes);
  return out;
}

// Object number -> /Type (or "stream" for streams without one), from qpdf's JSON.
std::map<int, std::string> object_types(const fs::path& path, const std::string& password = "") {
  const auto out = run_command("qpdf --json=2 --json-key=qpdf " +
                               (password.empty() ? std::string() : "--password=" + password + " ") + quoted(path));
  auto json = vb::parse_json(out.text);
  std::map<int, std::string> types;
  if (!json) {
    ADD_FAILURE() << out.text;
    return types;
  }
  // Element 0 of qpdf's array is a header and element 1 maps names to objects. Keys that don't
  // have the form "obj:5 0 R", such as the trailer, are skipped.
  for (const auto& [key, value] : (*json)["qpdf"][1].items()) {
    int number = 0;
    if (std::sscanf(key.c_str(), "obj:%d 0 R", &number) != 1) continue;
    // qpdf puts a stream's dictionary under "stream" and "dict", and any other object directly
    // under "value".
    const vb::Json* dict = value.contains("stream") ? &value["stream"]["dict"] : &value["value"];
    // The dash stands for an object that is no stream and has no /Type, such as the Info
    // dictionary.
    std::string type = "-";
    if (dict->is_object() && dict->contains("/Type")) type = (*dict)["/Type"].get<std::string>();
    else if (value.contains("stream")) type = "stream";
    types[number] = type;
  }
  return types;
}

// Takes the last trailer and returns the value up to the next "/" or ">". A space before the next
// entry therefore belongs to the result, which is why callers compare with "8 ". A missing key
// gives an empty string, but a file without the word "trailer" makes substr throw.
std::string trailer_entry(const std::string& pdf, const std::string& key) {
  std::smatch match;
  const std::string trailer = pdf.substr(pdf.rfind("trailer"));
  if (std::regex_search(trailer, match, std::regex("/" + key + " ([^/>]+)"))) return match[1];
  return {};
}

TEST(PdfWriter, OneUnchangedA4PageIsSevenObjectsAndKeepsItsJpeg) {
  // An A4 scan at 300 dpi: 2480 * 72 / 300 = 595.20 and 3508 * 72 / 300 = 841.92 points.
  const auto page = jpeg_page(2480, 3508);
  const auto pdf = write({page}, options_at());
  // The comment line of four bytes above 127 tells programs that move the file that it is binary.
  EXPECT_EQ(pdf->bytes.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  const auto check = run_command("qpdf --check " + quoted(pdf->path));
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_NE(check.text.find("No syntax or stream encoding errors"), std::string::npos) << check.text;

  // Two fixed objects, three for the page, then Info and metadata: 2 + 3 + 2 = 7. Without words
  // there is no font object.
  const std::map<int, std::string> expected{{1, "/Catalog"}, {2, "/Pages"},    {3, "/Page"},    {4, "/XObject"},
                                            {5, "stream"},   {6, "-"},         {7, "/Metadata"}};
  EXPECT_EQ(object_types(pdf->path), expected);
  // Size is the highest object number plus one, because the free entry 0 counts too.
  EXPECT_EQ(trailer_entry(pdf->bytes, "Size"), "8 ");
  EXPECT_NE(pdf->bytes.find("/MediaBox [0 0 595.20 841.92]"), std::string::npos);
  // The 36 counts the content from "q" to "Q"; the line break before "endstream" is not part of
  // it.
  EXPECT_NE(pdf->bytes.find("5 0 obj\n<<  /Length 36 >>\nstream\nq 595.20 0 0 841.92 0 0 cm /Im0 Do Q\nendstream"),
            std::string::npos);

  const auto info = run_command("pdfinfo " + quoted(pdf->path));
  EXPECT_NE(info.text.find("Producer:        Vellobar 0.6.24"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find("Creator:         Vellobar"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find("Page size:       595.2 x 841.92 pts (A4)"), std::string::npos) << info.text;

  // Flate (when it is used) undone, the image is the stored file itself.
  const fs::path data = pdf->folder.path / "image.bin";
  // Whether Flate is used depends on how well this JPEG compresses, so the test accepts both
  // forms.
  const bool flate = pdf->bytes.find("/Filter [/FlateDecode /DCTDecode]") != std::string::npos;
  // The raw stream data still has its filters applied, so zlib-flate takes off the outer layer
  // alone and leaves the JPEG as it was embedded.
  run_command("qpdf --show-object=4 --raw-stream-data " + quoted(pdf->path) +
              (flate ? " | zlib-flate -uncompress > " : " > ") + quoted(data));
  EXPECT_TRUE(read_bytes(data) == std::get<vb::PdfJpeg>(page.image).bytes);
  const auto images = run_command("pdfimages -list " + quoted(pdf->path));
  EXPECT_NE(images.text.find("2480  3508  rgb     3   8  jpeg"), std::string::npos) << images.text;
}

TEST(PdfWriter, FlateOnlyWhenItSavesMoreThanOnePercent) {
  // Not real JPEG data: the writer passes any bytes through and only the
  // compression rule matters here.
  std::string random(20000, '\0');
  std::uint32_t state = 12345;
  // A fixed start value gives the same noise in each run. The top byte is taken because the low
  // bits of such a generator repeat after short periods.
  for (char& c : random) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  const std::string repetitive(20000, 'a');
  for (const auto& [bytes, filter] : {std::pair{random, std::string("/Filter /DCTDecode /Length 20000")},
                                      std::pair{repetitive, std::string("/Filter [/FlateDecode /DCTDecode]")}}) {
    // Noise doesn't shrink, so it stays at its 20000 bytes under DCTDecode alone. The repeated
    // letter shrinks to almost nothing and gets Flate as the outer filter, named first because
    // readers undo filters in that order.
    const vb::PdfPage page{vb::PdfJpeg{bytes, 10, 10, true}, 300, {}};
    const auto pdf = vb::write_pdf({page}, options_at());
    ASSERT_TRUE(pdf);
    EXPECT_NE(pdf->find("/ColorSpace /DeviceGray /BitsPerComponent 8 " + filter), std::string::npos);
  }
}

TEST(PdfWriter, BilevelPagesArePackedToOneBit) {
  // Ten pixels take two bytes per row, the last six bits being padding. Samples below 128 become 0
  // (black), the others 1.
  vb::PdfBilevel bilevel{std::vector<std::uint8_t>(20, 255), 10, 2};
  bilevel.samples[0] = 127;  // black
  bilevel.samples[1] = 128;  // white
  bilevel.samples[12] = 0;   // second row, third pixel
  const auto pdf = write({vb::PdfPage{bilevel, 300, {}}}, options_at());
  EXPECT_NE(pdf->bytes.find("/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode"),
            std::string::npos);
  const fs::path data = pdf->folder.path / "bits.bin";
  run_command("qpdf --show-object=4 --filtered-stream-data " + quoted(pdf->path) + " > " + quoted(data));
  // Row one is 01111111 11 and gives 7F C0; row two has its third bit clear, 11011111 11, and
  // gives DF C0. The padding bits are zero. The length 4 is passed along with the literal so that
  // the comparison covers exactly two bytes per row.
  EXPECT_EQ(read_bytes(data), std::string("\x7F\xC0\xDF\xC0", 4));
  EXPECT_EQ(run_command("qpdf --check " + quoted(pdf->path)).status, 0);
}

TEST(PdfWriter, ObjectNumbersFollowFontPdfaAndEncryption) {
  vb::PdfPage with_words = jpeg_page(200, 300);
  with_words.words = {{"Hallo", 10, 10, 50, 20}};
  vb::PdfOptions pdfa = options_at();
  pdfa.pdfa = true;
  // One page with words: the font takes 6, between the page's objects and Info, and moves
  // everything after it up by one. PDF/A adds the output intent and its colour profile at the end.
  const auto a = write({with_words}, pdfa);
  const std::map<int, std::string> pdfa_objects{{1, "/Catalog"}, {2, "/Pages"},    {3, "/Page"},
                                                {4, "/XObject"}, {5, "stream"},   {6, "/Font"},
                                                {7, "-"},        {8, "/Metadata"}, {9, "/OutputIntent"},
                                                {10, "stream"}};
  EXPECT_EQ(object_types(a->path), pdfa_objects);
  EXPECT_NE(a->bytes.find("/Metadata 8 0 R /OutputIntents [9 0 R]"), std::string::npos);

  vb::PdfOptions aes = options_at();
  aes.security = vb::Security{"u", "o", true, "none", false, "aes128"};
  // Two pages without words fill 3 to 8, so Info is 9, metadata 10 and the encryption dictionary
  // 11, which makes Size 12. AES also raises the header to version 1.6.
  const auto e = write({jpeg_page(100, 100), jpeg_page(100, 100)}, aes);
  // qpdf needs a password to list the objects of this file.
  const auto types = object_types(e->path, "u");
  EXPECT_EQ(types.size(), 11u);
  EXPECT_EQ(types.at(10), "/Metadata");
  EXPECT_EQ(trailer_entry(e->bytes, "Size"), "12 ");
  EXPECT_EQ(trailer_entry(e->bytes, "Info"), "9 0 R ");
  EXPECT_EQ(trailer_entry(e->bytes, "Encrypt"), "11 0 R ");
  EXPECT_EQ(e->bytes.substr(0, 9), "%PDF-1.6\n");
  // The page tree names the page objects, which lie three apart.
  EXPECT_NE(e->bytes.find("/Kids [3 0 R 6 0 R] /Count 2"), std::string::npos);
}

TEST(PdfWriter, InvisibleTextLayerIsSearchable) {
  vb::PdfPage first = jpeg_page(2480, 3508);
  // The list mixes placeable words with a blank one and two without finite coordinates, which must
  // all three vanish, and has one letter that WinAnsi lacks and one box only 2 pixels high.
  first.words = {{"Müller", 300, 400, 60, 20}, {"straße", 380, 400, 57.5f, 20}, {"  ", 900, 400, 40, 20},
                 {"Ωmega", 300, 800, 200, 2},   {"inf", std::numeric_limits<float>::infinity(), 0, 1, 1},
                 {"nan", 5, std::numeric_limits<float>::quiet_NaN(), 1, 1}};
  const vb::PdfPage second = jpeg_page(2480, 3508);
  const auto pdf = write({first, second}, options_at());
  EXPECT_EQ(run_command("qpdf --check " + quoted(pdf->path)).status, 0);
  const auto text = run_command("pdftotext -f 1 -l 1 " + quoted(pdf->path) + " -");
  EXPECT_NE(text.text.find("Müller straße"), std::string::npos) << text.text;
  EXPECT_NE(text.text.find("?mega"), std::string::npos) << text.text;
  EXPECT_EQ(text.text.find("inf"), std::string::npos);

  const fs::path content = pdf->folder.path / "content.txt";
  run_command("qpdf --show-object=5 --filtered-stream-data " + quoted(pdf->path) + " > " + quoted(content));
  // Text mode 3 draws nothing but can be searched. A height of 20 pixels gives size 4.80, and the
  // 2-pixel box is raised to the minimum of 1.00. The baseline lies a fifth of the size above the
  // box's lower edge: 841.92 - 420 * 0.24 + 0.96 = 742.08. Tz stretches a word to its box:
  // "straße" is 57.5 * 0.24 = 13.8 points wide, six letters of half the size take 14.4, so 95.8
  // percent. The font is set again only when the size changes.
  EXPECT_EQ(read_bytes(content),
            "q 595.20 0 0 841.92 0 0 cm /Im0 Do Q\nBT 3 Tr\n/F1 4.80 Tf\n"
            "100.0 Tz 1 0 0 1 72.00 742.08 Tm <4DFC6C6C6572> Tj\n"
            "95.8 Tz 1 0 0 1 91.20 742.08 Tm <73747261DF65> Tj\n"
            "/F1 1.00 Tf\n"
            "1920.0 Tz 1 0 0 1 72.00 649.64 Tm <3F6D656761> Tj\nET");
  // Only the page with words names the font; the second page has no text block.
  EXPECT_NE(pdf->bytes.find("/Im0 4 0 R >> /Font << /F1 9 0 R >> >> /Contents 5 0 R"), std::string::npos);
  EXPECT_NE(pdf->bytes.find("/Im0 7 0 R >> >> /Contents 8 0 R"), std::string::npos);
  // The declared width of 500 means half the font size per character, the same figure that the
  // stretching in the content stream counts with. If one changed without the other, the selectable
  // text would no longer cover the words in the picture.
  EXPECT_NE(pdf->bytes.find("9 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                            "/FirstChar 32 /LastChar 255 /Widths [500 500"),
            std::string::npos);
}

TEST(PdfWriter, WordsWithoutFiniteBoxesAndBadDpiNeverReachTheFile) {
  vb::PdfPage page = jpeg_page(72, 144, true, 0);
  page.words = {{"x", std::numeric_limits<float>::infinity(), 0, 1, 1}};
  // A resolution that is zero, negative or not finite falls back to 72 dpi, so a pixel becomes one
  // point and 72 x 144 pixels give a box of 72.00 x 144.00.
  for (float dpi : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    page.dpi = dpi;
    const auto pdf = vb::write_pdf({page}, options_at());
    ASSERT_TRUE(pdf);
    EXPECT_NE(pdf->find("/MediaBox [0 0 72.00 144.00]"), std::string::npos) << dpi;
    // The page has a word, but one that cannot be placed, so it must not bring in the font either.
    EXPECT_EQ(pdf->find("/Font"), std::string::npos);
    EXPECT_EQ(pdf->find("nan"), std::string::npos);
    EXPECT_EQ(pdf->find("inf"), std::string::npos);
  }
}

TEST(PdfWriter, InfoAndXmpCarryTheSameMetadata) {
  vb::PdfOptions options = options_at();
  // The fields are title, author, subject and keywords; the subject is left empty on purpose, and
  // the title has characters that XML must escape.
  options.info = {"Rechnung <1> & \"2\"", "Jörg", "", "a, b"};
  const auto pdf = write({jpeg_page(100, 100)}, options);
  // Info strings are UTF-16BE with the byte-order mark, dates included.
  EXPECT_NE(pdf->bytes.find("/Author <FEFF004A00F600720067> /Keywords <FEFF0061002C00200062> /Creator"),
            std::string::npos);
  const std::string date_hex = "FEFF0044003A00320030003200350030003300310034003000390032003600350033002B00300031002700300030"
                               "0027";
  // Both dates come from the one time in the options, so they must be identical.
  EXPECT_NE(pdf->bytes.find("/CreationDate <" + date_hex + "> /ModDate <" + date_hex + ">"), std::string::npos);
  const auto meta = run_command("pdfinfo -meta " + quoted(pdf->path));
  // The title sits in a language alternative and the author in an ordered list, as XMP types these
  // properties, while keywords are plain text. The order of the elements is fixed here as well.
  EXPECT_NE(meta.text.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Rechnung &lt;1&gt; &amp; &quot;2&quot;"
                           "</rdf:li></rdf:Alt></dc:title>\n<dc:creator><rdf:Seq><rdf:li>Jörg</rdf:li></rdf:Seq>"
                           "</dc:creator>\n<pdf:Keywords>a, b</pdf:Keywords>\n<pdf:Producer>Vellobar 0.6.24"
                           "</pdf:Producer>\n<xmp:CreatorTool>Vellobar</xmp:CreatorTool>\n"
                           "<xmp:CreateDate>2025-03-14T09:26:53+01:00</xmp:CreateDate>\n"),
            std::string::npos)
      << meta.text;
  // An empty field leaves its element out instead of writing an empty one.
  EXPECT_EQ(meta.text.find("dc:description"), std::string::npos);
  const auto info = run_command("pdfinfo " + quoted(pdf->path));
  EXPECT_NE(info.text.find("Title:           Rechnung <1> & \"2\""), std::string::npos) << info.text;
}

TEST(PdfWriter, XmpPacketLayout) {
  // The offset is minus 12600 seconds, 3 hours and 30 minutes west. The sign stands once in front
  // and the minutes stay positive: -03'30'.
  const vb::LocalTime west{2024, 12, 1, 23, 5, 0, -(3 * 3600 + 1800), ""};
  EXPECT_EQ(vb::pdf_date(west), "D:20241201230500-03'30'");
  EXPECT_EQ(vb::xmp_date(west), "2024-12-01T23:05:00-03:30");
  const vb::LocalTime utc{2024, 1, 2, 3, 4, 5, 0, "UTC"};
  EXPECT_EQ(vb::pdf_date(utc), "D:20240102030405+00'00'");
  // Without title, author, subject or keywords, only the fixed properties remain. The final `true`
  // adds the pdfaid namespace and the two elements that declare the file PDF/A-2B; the tool names
  // and the three dates do not depend on it.
  EXPECT_EQ(vb::xmp_packet({}, "Vellobar 0.6.24", utc, true),
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
            "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
            "<dc:format>application/pdf</dc:format>\n"
            "<pdf:Producer>Vellobar 0.6.24</pdf:Producer>\n"
            "<xmp:CreatorTool>Vellobar</xmp:CreatorTool>\n"
            "<xmp:CreateDate>2024-01-02T03:04:05+00:00</xmp:CreateDate>\n"
            "<xmp:ModifyDate>2024-01-02T03:04:05+00:00</xmp:ModifyDate>\n"
            "<xmp:MetadataDate>2024-01-02T03:04:05+00:00</xmp:MetadataDate>\n"
            "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
            "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
}

TEST(PdfWriter, PdfaCarriesAValidSrgbProfileAndAgreeingMetadata) {
  vb::PdfOptions options = options_at();
  options.pdfa = true;
  // XML 1.0 does not allow these characters. PDF/A wants Info and XMP to agree, so the cleaned
  // title must go into both and not just into the XMP.
  options.info.title = "Akte\x01\x0B 7";  // controls the XMP must drop
  const auto pdf = write({jpeg_page(100, 100)}, options);
  EXPECT_EQ(pdf->bytes.substr(0, 9), "%PDF-1.4\n");
  EXPECT_EQ(pdf->bytes.find("/Encrypt"), std::string::npos);
  EXPECT_NE(pdf->bytes.find("/Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "), std::string::npos);
  // Info holds the title as the XMP does: "Akte 7".
  EXPECT_NE(pdf->bytes.find("/Title <FEFF0041006B0074006500200037>"), std::string::npos);
  const auto meta = run_command("pdfinfo -meta " + quoted(pdf->path));
  EXPECT_NE(meta.text.find("<rdf:li xml:lang=\"x-default\">Akte 7</rdf:li>"), std::string::npos);
  EXPECT_NE(meta.text.find("<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>"),
            std::string::npos);

  const fs::path icc = pdf->folder.path / "embedded.icc";
  // Without words there is no font, so Info is 6, metadata 7, output intent 8 and the profile 9.
  run_command("qpdf --show-object=9 --filtered-stream-data " + quoted(pdf->path) + " > " + quoted(icc));
  const std::string profile = read_bytes(icc);
  ASSERT_TRUE(profile == vb::srgb_icc_profile()) << profile.size();
  // An ICC header is 128 bytes long. The check stops the test before the lookups below would read
  // past a shorter profile.
  ASSERT_GE(profile.size(), 128u);
  // The version field, here 2.1.
  EXPECT_EQ(profile.substr(8, 4), std::string("\x02\x10\x00\x00", 4));
  // Three fields of four characters follow one another: display device class, RGB data and XYZ as
  // connection space. The blanks pad the names to four.
  EXPECT_EQ(profile.substr(12, 12), "mntrRGB XYZ ");
  EXPECT_EQ(profile.substr(36, 4), "acsp");
  // The first four bytes hold the profile's own length, highest byte first. The casts keep bytes
  // above 127 from turning negative.
  const std::uint32_t declared = (static_cast<unsigned char>(profile[0]) << 24) |
                                 (static_cast<unsigned char>(profile[1]) << 16) |
                                 (static_cast<unsigned char>(profile[2]) << 8) | static_cast<unsigned char>(profile[3]);
  EXPECT_EQ(declared, profile.size());

  // lcms2 reads the profile and maps through it like its own sRGB.
  const auto ours = run_command("printf '255 0 0\\n0 128 255\\n' | transicc -v0 -i " + quoted(icc) + " -o '*Lab'");
  const auto builtin = run_command("printf '255 0 0\\n0 128 255\\n' | transicc -v0 -i '*sRGB' -o '*Lab'");
  EXPECT_EQ(ours.status, 0) << ours.text;
  std::regex number(R"(-?\d+\.\d{4})");  // not the version numbers of the banner
  std::vector<double> a, b;
  for (std::sregex_iterator i(ours.text.begin(), ours.text.end(), number), end; i != end; ++i) a.push_back(std::stod(i->str()));
  for (std::sregex_iterator i(builtin.text.begin(), builtin.text.end(), number), end; i != end; ++i)
    b.push_back(std::stod(i->str()));
  ASSERT_EQ(a.size(), b.size()) << ours.text << builtin.text;
  // Two colours with three Lab values each. The count guards against an expression that matched
  // nothing, which would leave both lists empty and equal.
  ASSERT_EQ(a.size(), 6u) << ours.text;
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 0.2) << ours.text << builtin.text;

  // A default Security object still asks for encryption, which PDF/A forbids, so the writer
  // refuses the combination instead of dropping one of the two.
  options.security = vb::Security{};
  EXPECT_EQ(vb::write_pdf({jpeg_page(10, 10)}, options).error(), "err.pdfa_encrypt");
}

TEST(PdfWriter, RefusesFilesTheCrossReferenceCannotAddress) {
  // The third argument lowers the size limit, so that a small page can reach it. The result is an
  // error, not a shortened file.
  const auto pdf = vb::write_pdf({jpeg_page(100, 100)}, options_at(), 1000);
  ASSERT_FALSE(pdf);
  EXPECT_NE(pdf.error().find("larger than 1000 bytes"), std::string::npos);
}

TEST(PdfWriter, FilesOfOneRunShareDatesButNotIdentifiers) {
  // No file_id is set, so each call makes its own, even for equal pages and options.
  const auto a = vb::write_pdf({jpeg_page(10, 10)}, options_at());
  const auto b = vb::write_pdf({jpeg_page(10, 10)}, options_at());
  ASSERT_TRUE(a && b);
  EXPECT_NE(trailer_entry(*a, "ID"), trailer_entry(*b, "ID"));
  // The 200 characters take in the whole creation date and reach into the modification date that
  // follows it.
  EXPECT_EQ(a->substr(a->find("/CreationDate"), 200), b->substr(b->find("/CreationDate"), 200));
}

// Pseudo-JPEG bytes (the writer passes them through): `runs` makes them
// compressible, so both sides of the Flate rule are in the file.
std::string filler(std::size_t size, std::uint32_t seed, bool runs) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    bytes[i] = runs && (i / 64) % 2 == 0 ? 'r' : static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Three pages cover the writer's main paths: a colour JPEG that compresses, with words; a grey one
// that doesn't, without words; and a bilevel page with words outside ASCII. Their resolutions
// differ too. Changing anything here changes the digests below.
std::vector<vb::PdfPage> pinned_document() {
  vb::PdfBilevel bilevel{std::vector<std::uint8_t>(64 * 48, 255), 64, 48};
  for (std::size_t i = 0; i < bilevel.samples.size(); i += 7) bilevel.samples[i] = 0;
  return {
      {vb::PdfJpeg{filler(30000, 1, true), 620, 877, false}, 75, {{"Rechnung", 40, 50, 120, 18}, {"Nr. 4711", 170, 50, 90, 18}}},
      {vb::PdfJpeg{filler(20000, 2, false), 300, 400, true}, 150, {}},
      {bilevel, 200, {{"Müller", 4, 4, 20, 6}, {"straße", 4, 20, 22, 6}}},
  };
}

TEST(PdfWriter, BytesStayAsPinned) {
  // Digests of the whole file, taken from the writer that built the file in
  // one string; any change of layout, offsets, filters or keys shows here.
  vb::PdfOptions plain = options_at();
  plain.info = {"Akte 7", "Jörg", "Steuer", "a, b"};
  // Without a fixed identifier each run would give another file and another digest. The AES
  // digests also hold only as long as nothing else in the encryption is random once the identifier
  // is set.
  plain.file_id = std::array<std::uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  vb::PdfOptions pdfa = plain;
  pdfa.pdfa = true;
  vb::PdfOptions aes = plain;
  aes.security = vb::Security{"u", "o", true, "none", false, "aes128"};
  vb::PdfOptions rc4 = plain;
  rc4.security = vb::Security{"", "owner", false, "pages", true, "rc4"};
  struct Case {
    const char* digest;
    const vb::PdfOptions* options;
    bool words;
  };
  // Each case points to one of the option sets above. The two without words cover the numbering
  // without a font object, which shifts what follows the pages.
  const Case cases[] = {{"1828D5C1469A78E07397F8598DD6A8D2", &plain, true},
                        {"FD0A55FE929E990BDA5DB84948A552FC", &pdfa, true},
                        {"6C17A88CE2BCC352072816F57E2702BF", &aes, true},
                        {"7388A3A113D42803B9C0DAA00F4CD056", &rc4, true},
                        {"3EB58247CA02C13E858230E27A1B5F8E", &pdfa, false},
                        {"640BBC5EB21150A49EFCE64BF1DE938E", &aes, false}};
  for (const auto& [digest, options, words] : cases) {
    std::vector<vb::PdfPage> pages = pinned_document();
    if (!words)
      for (vb::PdfPage& page : pages) page.words.clear();
    const auto pdf = vb::write_pdf(pages, *options);
    ASSERT_TRUE(pdf) << pdf.error();
    std::string hex;
    const vb::Md5Digest md5 = vb::md5_parts({*pdf});
    // The digests in the table are in capitals, so the hex text must be too.
    vb::append_hex_upper(hex, std::string_view(reinterpret_cast<const char*>(md5.data()), md5.size()));
    EXPECT_EQ(hex, digest) << words << " " << pdf->size();
  }
}

// Written a page at a time, the file must not depend on whether the writer
// guessed at the start that a page would carry words: a wrong guess only
// costs writing the catalog again.
TEST(PdfWriter, AWrongGuessAboutWordsGivesTheSameFile) {
  vb::PdfOptions options = options_at();
  // The identifier must be fixed, because each file here is written several times and compared
  // byte for byte.
  options.file_id = std::array<std::uint8_t, 16>{};
  std::vector<vb::PdfPage> with_words = pinned_document();
  // These pages do have words, but none can be placed, so the finished file must look as if there
  // were none. That makes a guess of "words" wrong in a way that shows only once the pages have
  // been prepared.
  std::vector<vb::PdfPage> unplaceable = pinned_document();
  for (vb::PdfPage& page : unplaceable)
    for (vb::Word& word : page.words) word.x = std::numeric_limits<float>::infinity();
  for (const bool pdfa : {false, true}) {
    options.pdfa = pdfa;
    for (const auto* pages : {&with_words, &unplaceable}) {
      const auto whole = vb::write_pdf(*pages, options);
      ASSERT_TRUE(whole) << whole.error();
      for (const bool guess : {false, true}) {
        SCOPED_TRACE(std::string(pdfa ? "PDF/A " : "") + (pages == &with_words ? "words" : "no words") +
                     (guess ? ", guessed words" : ", guessed none"));
        std::string out;
        int rewrites = 0;
        // The sink has two functions: one appends to the end, the other overwrites bytes already
        // written at a given offset. The replacement covers as many bytes as it brings, so all
        // later offsets stay valid.
        vb::PdfSink sink{[&](std::string_view bytes) -> vb::Status {
                           out += bytes;
                           return {};
                         },
                         [&](std::uint64_t offset, std::string_view bytes) -> vb::Status {
                           ++rewrites;
                           out.replace(offset, bytes.size(), bytes);
                           return {};
                         }};
        auto pdf = vb::PdfFileWriter::begin(pages->size(), guess, options, std::move(sink));
        ASSERT_TRUE(pdf);
        // Prepared out of order, as the workers do; added in order.
        std::vector<vb::PdfPageObjects> prepared(pages->size());
        // Preparing needs the page's index but no earlier page, as object numbers follow from the
        // index. The loop tests before it decrements, so the unsigned counter ends at 0 without
        // wrapping.
        for (std::size_t i = pages->size(); i-- > 0;) prepared[i] = *pdf->prepare(i, (*pages)[i]);
        for (vb::PdfPageObjects& page : prepared) ASSERT_TRUE(pdf->add(std::move(page)));
        ASSERT_TRUE(pdf->finish());
        EXPECT_TRUE(out == *whole);
        // The catalog is written again once if the guess was wrong and not at all if it was right.
        EXPECT_EQ(rewrites, guess == (pages == &with_words) ? 0 : 1);
      }
    }
  }
}

TEST(PdfWriter, PagesGoInOnceAndInOrder) {
  vb::PdfOptions options = options_at();
  // Both functions accept everything, so any failure below comes from the writer's own rules about
  // order.
  vb::PdfSink sink{[](std::string_view) -> vb::Status { return {}; },
                   [](std::uint64_t, std::string_view) -> vb::Status { return {}; }};
  auto pdf = vb::PdfFileWriter::begin(2, false, options, sink);
  ASSERT_TRUE(pdf);
  const vb::PdfPage page = jpeg_page(10, 10);
  // Page 1 is refused while page 0 is still due, and so is finishing early. Neither refusal spoils
  // the writer: the same pages go in afterwards in the right order.
  EXPECT_FALSE(pdf->add(*pdf->prepare(1, page)));
  EXPECT_FALSE(pdf->finish());
  EXPECT_TRUE(pdf->add(*pdf->prepare(0, page)));
  EXPECT_TRUE(pdf->add(*pdf->prepare(1, page)));
  // Once all announced pages are in, another one is refused, and finishing still succeeds.
  EXPECT_FALSE(pdf->add(*pdf->prepare(1, page)));
  EXPECT_TRUE(pdf->finish());
}

TEST(PdfWriterText, WinAnsiAndKids) {
  EXPECT_EQ(vb::encode_winansi("Müller"), "M\xFCller");
  // Windows-1252 places the euro sign at 80 and the dash at 96. A character it lacks and the
  // control character 7F each become a question mark, so one character in gives one byte out.
  EXPECT_EQ(vb::encode_winansi("€ – Ω\x7F"), "\x80 \x96 ??");
  EXPECT_EQ(vb::encode_winansi("\xC2\x81"), "?");  // U+0081, unassigned in Windows-1252
  // Page i is object 3 + 3 * i, so three pages give 3, 6 and 9; a count of zero gives an empty
  // list.
  EXPECT_EQ(vb::pdf_kids_list(0, 3), "3 0 R 6 0 R 9 0 R");
  EXPECT_EQ(vb::pdf_kids_list(0, 0), "");
}

}  // namespace
