/*
 * Checks barcode detection on synthetic pages. ZintFolder has the external zint program render
 * each symbol, paste copies it onto a white grey page, and the hits are compared with the text
 * zint was given or is known to complete with check digits. The AllFormatsPage tests share one
 * page built before the first of them runs; the other detection tests build their own. Most
 * comparisons go through formats_and_texts, which ignores position; boxes and order are checked
 * separately.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "barcode_zint.hpp"
#include "imaging/barcode_detect.hpp"
#include "imaging/convert.hpp"

namespace vb {
namespace {

using testing::ZintFolder;
using testing::ZintSymbol;

// Grey with one sample per pixel, which paste relies on when it copies by column index.
Image white_page(std::uint32_t width, std::uint32_t height) {
  return make_image(width, height, PixelFormat::grey8, 255).value();
}

// Sorting makes the comparison independent of page order. Repeated pairs are kept, so a symbol
// reported twice still fails the test.
std::vector<std::pair<std::string, std::string>> formats_and_texts(const std::vector<BarcodeHit>& hits) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& hit : hits) out.emplace_back(hit.format, hit.text);
  std::sort(out.begin(), out.end());
  return out;
}

// Works on a copy, so the shared static list behind page_symbols keeps its 11 entries while this
// one has 13.
std::vector<ZintSymbol> all_symbols() {
  std::vector<ZintSymbol> symbols = testing::page_symbols();
  symbols.push_back(testing::data_matrix_symbol);
  symbols.push_back(testing::aztec_symbol);
  return symbols;
}

// Building the page starts zint 13 times, so it is done once for the whole suite. Tests must leave
// the page unchanged, or later ones would see different input.
class AllFormatsPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ZintFolder zint;
    auto made = testing::all_formats_page(zint, 1600, 2400);
    ASSERT_TRUE(made.has_value()) << made.error();
    // Owned through a raw pointer and freed in TearDownTestSuite.
    page_ = new Image(*std::move(made));
  }
  static void TearDownTestSuite() {
    delete page_;
    page_ = nullptr;
  }
  // Static because the framework creates a new fixture object for each test.
  static Image* page_;
};

Image* AllFormatsPage::page_ = nullptr;

TEST_F(AllFormatsPage, EveryFormatIsFoundSortedTopToBottom) {
  // EAN-8 and ITF symbols on a page of this size used to abort the process
  // inside the decoder; getting here at all is part of the test.
  const auto hits = detect_barcodes(*page_, {});
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& symbol : all_symbols()) expected.emplace_back(symbol.format, symbol.text);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(formats_and_texts(hits), expected);
  // Hits are ordered by y, then by x where y is equal; two hits at the same position are accepted
  // in either order.
  for (std::size_t i = 1; i < hits.size(); ++i) {
    EXPECT_TRUE(hits[i - 1].y < hits[i].y || (hits[i - 1].y == hits[i].y && hits[i - 1].x <= hits[i].x))
        << hits[i - 1].format << " before " << hits[i].format;
  }
  // The corner symbols: Data Matrix top right, Aztec bottom left.
  const auto find = [&](const char* format) {
    return *std::find_if(hits.begin(), hits.end(), [&](const BarcodeHit& hit) { return hit.format == format; });
  };
  // On this 1600 x 2400 page the Data Matrix image ends at column 1600 - 20 = 1580 and starts at
  // row 20. The Aztec image starts at column 20 and ends at row 2400 - 20 = 2380. The bounds leave
  // room for quiet zones.
  EXPECT_GT(find("data_matrix").x, 1200);
  EXPECT_LT(find("data_matrix").y, 60);
  EXPECT_LT(find("aztec").x, 60);
  EXPECT_GT(find("aztec").y + find("aztec").h, 2300);
  // The other symbols start at row 240 or lower, well below the Data Matrix at row 20, and the
  // last of them starts at row 1800.
  EXPECT_EQ(hits.front().format, "data_matrix");
  EXPECT_EQ(hits.back().format, "aztec");
}

TEST_F(AllFormatsPage, OnlyRequestedFormatsAreReported) {
  for (const auto& symbol : all_symbols()) {
    BarcodeQuery query;
    query.formats = {symbol.format};
    const auto hits = detect_barcodes(*page_, query);
    std::vector<std::pair<std::string, std::string>> expected = {{symbol.format, symbol.text}};
    // A UPC-A symbol is an EAN-13 symbol with a leading zero; asked for EAN-13
    // alone, the decoder reports it as such.
    if (symbol.format == std::string("ean_13")) expected.insert(expected.begin(), {"ean_13", "0036000291452"});
    // The list is not sorted here, so the extra EAN-13 pair was put in front: "0036000291452"
    // sorts before "5901234123457".
    EXPECT_EQ(formats_and_texts(hits), expected) << symbol.format;
  }
  BarcodeQuery pair;
  // An unknown name is skipped without spoiling the valid ones, and naming ean_8 twice does not
  // report it twice.
  pair.formats = {"nonsense", "ean_8", "codabar", "ean_8"};
  const std::vector<std::pair<std::string, std::string>> expected = {{"codabar", "40156"}, {"ean_8", "96385074"}};
  EXPECT_EQ(formats_and_texts(detect_barcodes(*page_, pair)), expected);
}

TEST_F(AllFormatsPage, NamesMatchByteForByte) {
  for (const std::vector<std::string>& formats : std::vector<std::vector<std::string>>{
           {"QR_CODE"}, {"qr-code"}, {"QRCode"}, {" qr_code"}, {"qr_code\n"}, {"EAN_13", "Data_Matrix"}}) {
    BarcodeQuery query;
    query.formats = formats;
    // A list holding only unknown names selects nothing. It must not be treated like an empty
    // list, which selects every format.
    EXPECT_TRUE(requested_barcode_formats(query).none()) << formats[0];
    EXPECT_TRUE(detect_barcodes(*page_, query).empty()) << formats[0];
  }
}

TEST_F(AllFormatsPage, ColourPageGivesTheSameHits) {
  EXPECT_EQ(formats_and_texts(detect_barcodes(to_rgb(*page_), {})), formats_and_texts(detect_barcodes(*page_, {})));
}

TEST(RequestedBarcodeFormats, EmptyMeansAllAndDuplicatesCountOnce) {
  EXPECT_TRUE(requested_barcode_formats({}).all());
  BarcodeQuery query;
  query.formats = {"upc_e", "upc_e", "itf"};
  BarcodeFormatSet expected;
  expected.set(static_cast<std::size_t>(BarcodeSymbology::upc_e));
  expected.set(static_cast<std::size_t>(BarcodeSymbology::itf));
  EXPECT_EQ(requested_barcode_formats(query), expected);
  // Entry i of the name table must set bit i, and the enum values above are used as bit positions
  // too, so the table and BarcodeSymbology have to stay in the same order.
  for (std::size_t i = 0; i < barcode_format_names.size(); ++i) {
    query.formats = {std::string(barcode_format_names[i].name)};
    EXPECT_EQ(requested_barcode_formats(query).count(), 1u);
    EXPECT_TRUE(requested_barcode_formats(query).test(i));
  }
}

TEST(DetectBarcodes, DuplicatesAreDroppedOnTextAndFormat) {
  ZintFolder zint;
  const ZintSymbol qr{"QRCODE", "same text", 4, "qr_code", "same text"};
  const ZintSymbol matrix{"DATAMATRIX", "same text", 4, "data_matrix", "same text"};
  const Image qr_image = zint.render(qr).value();
  Image page = white_page(1200, 900);
  testing::paste(page, qr_image, 100, 100);
  testing::paste(page, qr_image, 700, 500);
  const auto twins = detect_barcodes(page, {});
  // Two copies far apart still give one hit, so position plays no part in what counts as a
  // duplicate.
  ASSERT_EQ(twins.size(), 1u);
  EXPECT_EQ(twins[0].text, "same text");

  // The same text in another symbology is a separate hit. Row 150 keeps this symbol above the
  // second QR code, which starts at row 500.
  testing::paste(page, zint.render(matrix).value(), 700, 150);
  const std::vector<std::pair<std::string, std::string>> expected = {{"data_matrix", "same text"},
                                                                      {"qr_code", "same text"}};
  EXPECT_EQ(formats_and_texts(detect_barcodes(page, {})), expected);
}

// Without an ECI a QR code's bytes are ISO-8859-1 text by the symbology's
// default; UTF-8 bytes without one, and codes that name their character set,
// read as the encoder meant them.
TEST(DetectBarcodes, QrCodeTextInEachCharacterSet) {
  const struct {
    const char* what;
    const char* data;  // as UTF-8; zint writes it in the character set the options give
    std::vector<std::string> options;
  } cases[] = {
      {"ISO-8859-1 without an ECI", "Grüße an Müller & Söhne", {}},
      {"ISO-8859-1 without an ECI, other letters", "Ærø, Zürich, naïve, ½", {}},
      {"ISO-8859-1 that also reads as Shift_JIS katakana", "ÄÖÜ-Straße", {}},
      {"ISO-8859-1 that also reads as Shift_JIS kanji", "éèêëàâ Genève", {}},
      {"UTF-8 without an ECI", "Grüße an Müller & Söhne", {"--binary"}},
      {"UTF-8 with its ECI", "Grüße, Привет, 東京", {"--eci=26"}},
      {"ISO-8859-5 with its ECI", "Счёт 17", {"--eci=7"}},
      {"Kanji segments without an ECI", "東京都", {}},
      {"Kanji beside Latin letters (the encoder adds the UTF-8 ECI)", "東京 Müller", {}},
      {"plain ASCII", "INVOICE-2024-0001", {}},
  };
  ZintFolder zint;
  for (const auto& c : cases) {
    // The same UTF-8 string is both the input and the expected text, so the decoder has to return
    // UTF-8 whichever character set the symbol stores.
    auto symbol = zint.render({"QRCODE", c.data, 4, "qr_code", c.data}, c.options);
    ASSERT_TRUE(symbol) << c.what << ": " << symbol.error();
    Image page = white_page(600, 600);
    testing::paste(page, *symbol, 100, 100);
    const auto hits = detect_barcodes(page, {.formats = {"qr_code"}});
    ASSERT_EQ(hits.size(), 1u) << c.what;
    EXPECT_EQ(hits[0].text, c.data) << c.what;
  }
}

// Inclusive ink bounds of the page.
struct Ink {
  // The starting values are reversed so that the first ink pixel sets all four bounds; a page
  // without ink keeps left greater than right.
  std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
};

Ink ink_of(const Image& page) {
  Ink ink;
  for (std::uint32_t y = 0; y < page.height; ++y) {
    for (std::uint32_t x = 0; x < page.width; ++x) {
      if (page.row(y)[x] >= 128) continue;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST(DetectBarcodes, LargePageIsDecodedSmallerAndBoxesScaledBack) {
  ZintFolder zint;
  // The expected text is left empty because this test compares only boxes.
  const Image symbol = zint.render({"QRCODE", "A4 at 600 dpi", 12, "qr_code", ""}).value();
  Image page = white_page(4960, 7016);
  testing::paste(page, symbol, 1500, 3000);
  // Measured from the pixels, because the rendered image includes a quiet zone and its ink starts
  // inside the paste position (1500, 3000).
  const Ink ink = ink_of(page);
  const auto hits = detect_barcodes(page, {});
  ASSERT_EQ(hits.size(), 1u);
  // The working image is 1697 x 2400, so one working pixel is ~2.92 page pixels.
  const float factor = 4960.0f / 1697.0f;
  // Two working pixels are about 5.8 page pixels. This also covers the inclusive right and bottom
  // bounds, which can differ by one from x + w and y + h.
  EXPECT_NEAR(hits[0].x, ink.left, 2 * factor);
  EXPECT_NEAR(hits[0].y, ink.top, 2 * factor);
  EXPECT_NEAR(hits[0].x + hits[0].w, ink.right, 2 * factor);
  EXPECT_NEAR(hits[0].y + hits[0].h, ink.bottom, 2 * factor);

  // With room for the whole page it is decoded at its own size.
  BarcodeQuery own_size;
  // 7016 is the page's longer side, so nothing is shrunk and the tolerance can drop to 1.5 pixels.
  own_size.max_dim = 7016;
  const auto exact = detect_barcodes(page, own_size);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_NEAR(exact[0].x, ink.left, 1.5);
  EXPECT_NEAR(exact[0].y + exact[0].h, ink.bottom, 1.5);
}

TEST(DetectBarcodes, NothingToFindGivesNothing) {
  EXPECT_TRUE(detect_barcodes(Image{}, {}).empty());
  EXPECT_TRUE(detect_barcodes(white_page(1, 1), {}).empty());
  EXPECT_TRUE(detect_barcodes(white_page(3000, 200), {}).empty());
  Image noise = white_page(800, 600);
  // A fixed seed gives the same noise on every run; the unsigned arithmetic wraps at 32 bits by
  // design.
  std::uint32_t state = 12345;
  for (auto& sample : noise.pixels) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after short periods and
    // would draw regular patterns.
    sample = static_cast<std::uint8_t>(state >> 24);
  }
  EXPECT_TRUE(detect_barcodes(noise, {}).empty());
}

}  // namespace
}  // namespace vb
