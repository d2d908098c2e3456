/*
 * Writes small JPEG and PNG files into a temporary folder, wraps each as a PreparedPage and checks
 * what load_page_for_output turns it into: the stored bytes, a new JPEG, bilevel samples or an
 * error. The page kind and a pending edit decide between keeping and encoding. The last test calls
 * the JPEG encoder directly and has exiftool read the result. Pages hold pointers into the
 * file-wide `records`, which grows through `stored` and is not emptied between tests.
 */
#include <gtest/gtest.h>

#include <deque>

#include "imaging/codec.hpp"
#include "output/output_page.hpp"
#include "pdf_test_tools.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace vb::testing;

namespace {

// The session's records, which outlive the pages that point at them.
std::deque<vb::StoredPage> records;

// The page keeps a pointer to the new record, which works because push_back on a deque leaves
// existing elements where they are. With a vector, a later call could move the records and leave
// earlier pages dangling.
vb::PreparedPage stored(const fs::path& file, vb::PageKind kind, float dpi = 300) {
  records.push_back({file, {}, dpi, kind});
  vb::PreparedPage page;
  page.stored = &records.back();
  page.kind = kind;
  page.dpi = dpi;
  return page;
}

TEST(OutputImage, UnchangedPagesKeepTheirBytesAndTakeTheColourSpaceFromTheKind) {
  TempFolder folder;
  const std::string grey_jpeg = test_jpeg(120, 80, vb::PixelFormat::grey8);
  const std::string colour_jpeg = test_jpeg(120, 80, vb::PixelFormat::rgb8);
  const fs::path grey = write_bytes(folder.path / "1.jpg", grey_jpeg);
  const fs::path colour = write_bytes(folder.path / "2.jpg", colour_jpeg);

  // test_jpeg encodes at quality 85 and the request here says 50, so equal bytes show that the
  // file was passed through and the requested quality played no part.
  const auto kept = vb::load_page_for_output(stored(grey, vb::PageKind::Gray), {50, true}, false);
  ASSERT_TRUE(kept) << kept.error();
  const auto& jpeg = std::get<vb::PdfJpeg>(kept->image);
  EXPECT_TRUE(jpeg.bytes == grey_jpeg);
  EXPECT_TRUE(jpeg.grey);
  EXPECT_EQ(jpeg.width, 120u);
  EXPECT_EQ(jpeg.height, 80u);

  // A stored file that contradicts the kind is encoded again in the kind's layout.
  const auto mended = vb::load_page_for_output(stored(grey, vb::PageKind::Color), {85, false}, false);
  ASSERT_TRUE(mended);
  const auto& rgb = std::get<vb::PdfJpeg>(mended->image);
  EXPECT_FALSE(rgb.grey);
  EXPECT_EQ(vb::read_jpeg_header(rgb.bytes)->components, 3);
  // The opposite mismatch: a colour file on a Gray page comes out with one component.
  const auto grey_again = vb::load_page_for_output(stored(colour, vb::PageKind::Gray), {85, false}, false);
  EXPECT_EQ(vb::read_jpeg_header(std::get<vb::PdfJpeg>(grey_again->image).bytes)->components, 1);

  // An edited page is encoded at the profile's quality.
  vb::PreparedPage edited = stored(colour, vb::PageKind::Color);
  // The edit hands the image back untouched; its presence alone is enough to have the page decoded
  // and encoded again, here at 50 where the stored file has 85.
  edited.edit = [](vb::Image image) -> vb::Result<vb::Image> { return image; };
  const auto encoded = vb::load_page_for_output(edited, {50, false}, false);
  EXPECT_FALSE(std::get<vb::PdfJpeg>(encoded->image).bytes == colour_jpeg);

  // A page without a stored record gives a message key, while a file that cannot be opened gives
  // an error containing the system's own text.
  EXPECT_EQ(vb::load_page_for_output(vb::PreparedPage{}, {85, false}, false).error(), "err.page_missing");
  EXPECT_NE(vb::load_page_for_output(stored(folder.path / "gone.jpg", vb::PageKind::Color), {85, false}, false)
                .error()
                .find("No such file or directory (os error 2)"),
            std::string::npos);
}

TEST(OutputImage, BilevelPagesAndWords) {
  TempFolder folder;
  const fs::path png =
      write_bytes(folder.path / "1.png", *vb::encode_png(*vb::make_image(40, 20, vb::PixelFormat::rgb8, 200)));
  vb::PreparedPage page = stored(png, vb::PageKind::BlackWhite);
  // The first block was measured on 20 x 10 and the image is 40 x 20, so its boxes double: x 2
  // becomes 4 and h 4 becomes 8. The second block has no size, scales by 1 and keeps x at 1.
  page.ocr = {{20, 10, {{"a", 2, 2, 4, 4}}}, {0, 0, {{"b", 1, 1, 1, 1}}}};
  const auto out = vb::load_page_for_output(page, {85, false}, true);
  ASSERT_TRUE(out);
  const auto& bilevel = std::get<vb::PdfBilevel>(out->image);
  // One byte per pixel, 40 * 20 = 800, still with the grey value 200: reducing to black and white
  // is left to the PDF writer.
  EXPECT_EQ(bilevel.samples.size(), 800u);
  EXPECT_EQ(bilevel.samples[0], 200);
  ASSERT_EQ(out->words.size(), 2u);
  EXPECT_EQ(out->words[0].x, 4);
  EXPECT_EQ(out->words[0].h, 8);
  EXPECT_EQ(out->words[1].x, 1);
  // The last argument decides whether words are delivered at all.
  EXPECT_TRUE(vb::load_page_for_output(page, {85, false}, false)->words.empty());
}

TEST(OutputImage, JpegEncoderRules) {
  TempFolder folder;
  const vb::Image page = test_page(64, 48, vb::PixelFormat::rgb8);
  // Quality is clamped to 10..100, so 0 encodes like 10 and 255 like 100, byte for byte.
  EXPECT_EQ(*vb::encode_jpeg(page, 0, false, 300), *vb::encode_jpeg(page, 10, false, 300));
  EXPECT_EQ(*vb::encode_jpeg(page, 255, false, 300), *vb::encode_jpeg(page, 100, false, 300));
  struct Case {
    float dpi;
    const char* density;
  };
  // Density is a 16-bit whole number in the JPEG header: 299.6 rounds to 300, 0 is raised to 1 and
  // 100000 is cut to 65535.
  for (const Case& c : {Case{299.6f, "300"}, Case{0, "1"}, Case{100000, "65535"}}) {
    const fs::path file = write_bytes(folder.path / "d.jpg", *vb::encode_jpeg(page, 85, false, c.dpi));
    const auto exif = run_command("exiftool -s -s -s -XResolution -ResolutionUnit -YCbCrSubSampling " + quoted(file));
    std::string expected = c.density;
    expected += "\ninches\nYCbCr4:2:0 (2 2)\n";
    EXPECT_EQ(exif.text, expected) << c.dpi;
  }
  const auto grey = vb::encode_jpeg(test_page(64, 48, vb::PixelFormat::grey8), 85, true, 300);
  EXPECT_EQ(vb::read_jpeg_header(*grey)->components, 1);
  // JPEG stores width and height in 16 bits, so 70000 must be refused and not wrapped round.
  EXPECT_EQ(vb::encode_jpeg(*vb::make_image(70000, 1, vb::PixelFormat::grey8), 85, false, 300).error(),
            "number too large to fit in target type");
  EXPECT_FALSE(vb::read_jpeg_header("\x89PNG\r\n\x1A\n"));
}

}  // namespace
