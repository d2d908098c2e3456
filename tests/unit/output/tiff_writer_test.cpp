/*
 * Writes multi-page TIFFs and examines them from outside: tiffinfo reports on the tags, directory
 * listings show what is left behind, and MD5 digests pin the exact bytes. Pages reach the writer
 * as functions that produce an image on request, so a test can also hand over a page that fails.
 * tiffinfo must be installed.
 */
#include "output/tiff_writer.hpp"

#include <gtest/gtest.h>

#include "output/hex_text.hpp"
#include "output/pdf_security.hpp"
#include "support/run_command.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Owns a fresh directory and deletes it with its contents on leaving the test, also after a failed
// ASSERT. A copy would delete the same directory again, so keep it in one place.
struct Folder {
  fs::path path;
  Folder() {
    char pattern[] = "/tmp/vb-tiff-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Folder() { fs::remove_all(path); }
};

// The lambda captures by value because the writer calls it after this function has returned. Pages
// are 40 rows high, which the tiffinfo check below relies on.
vb::TiffPage page_of(vb::PixelFormat format, std::uint32_t width, std::uint8_t fill, vb::PageKind kind, float dpi) {
  return {[=]() { return vb::make_image(width, 40, format, fill); }, kind, dpi};
}

using vb::testing::run_command;

// Counts matches that do not overlap. The needle must not be empty, or the search would stay at
// the same position forever.
int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// Setting names match exactly: "deflate" and "none" get their own scheme, while "Deflate" and
// "zip" end up as LZW like "lzw" itself. A resolution of 300.7 dpi is reported as 300, not rounded
// to 301, and 0 stays 0.
TEST(WriteTiff, PagesCompressionAndResolution) {
  Folder folder;
  const std::vector<vb::TiffPage> pages{page_of(vb::PixelFormat::rgb8, 30, 200, vb::PageKind::Color, 300.7f),
                                        page_of(vb::PixelFormat::grey8, 20, 128, vb::PageKind::Gray, 150),
                                        page_of(vb::PixelFormat::grey8, 10, 255, vb::PageKind::BlackWhite, 0)};
  const std::pair<const char*, const char*> cases[] = {
      {"Deflate", "LZW"}, {"lzw", "LZW"}, {"zip", "LZW"}, {"deflate", "AdobeDeflate"}, {"none", "None"}};
  for (const auto& [setting, scheme] : cases) {
    // Each round uses the same name, so from the second on the writer has to replace an existing
    // file.
    const fs::path path = folder.path / "a.tif";
    const auto written = vb::write_tiff(path, pages, setting);
    ASSERT_TRUE(written) << setting << ": " << written.error();
    // Error output is merged in, so a failure message shows tiffinfo's complaints too.
    const std::string info = run_command("tiffinfo '" + path.string() + "' 2>&1");
    EXPECT_EQ(count(info, "TIFF Directory"), 3) << info;
    EXPECT_EQ(count(info, std::string("Compression Scheme: ") + scheme + "\n"), 3) << setting << info;
    EXPECT_NE(info.find("Image Width: 30 Image Length: 40"), std::string::npos);
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 0, 0 pixels/inch"), std::string::npos) << info;
    EXPECT_EQ(count(info, "Photometric Interpretation: RGB color"), 1);
    // Both grey8 pages count here, the BlackWhite one included.
    EXPECT_EQ(count(info, "Photometric Interpretation: min-is-black"), 2);
  }
  // Five writes leave one entry: the last file, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// The first page is good and the second fails, so the error arrives with work already done. Its
// key must come through unchanged, and the folder must hold neither the target nor a partial file.
TEST(WriteTiff, FailedPageLeavesNothingUnderTheName) {
  Folder folder;
  const std::vector<vb::TiffPage> pages{page_of(vb::PixelFormat::rgb8, 30, 200, vb::PageKind::Color, 300),
                                        {[]() -> vb::Result<vb::Image> { return vb::fail("err.page_missing"); }, vb::PageKind::Gray, 300}};
  const auto result = vb::write_tiff(folder.path / "a.tif", pages, "lzw");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "err.page_missing");
  EXPECT_TRUE(fs::is_empty(folder.path));
}

}  // namespace

namespace {

// Several strips per page, content the codecs have to work on.
vb::TiffPage patterned(vb::PixelFormat format, std::uint32_t width, std::uint32_t height, vb::PageKind kind) {
  return {[=]() -> vb::Result<vb::Image> {
            vb::Image image = *vb::make_image(width, height, format, 0);
            // i counts bytes, not pixels, and the sum is cut to 8 bits. For y = 3 and i = 40: 200
            // + 9/7 + 1 * 11 = 200 + 1 + 11 = 212. Any change to this formula changes the digests
            // below.
            for (std::uint32_t y = 0; y < height; ++y)
              for (std::size_t i = 0; i < image.stride(); ++i)
                image.row(y)[i] = static_cast<std::uint8_t>((i * 5 + y * y / 7 + (i / 37) * 11) & 0xFF);
            return image;
          },
          kind, 200};
}

TEST(WriteTiff, BytesStayAsPinned) {
  // Digests taken from the writer that compressed each page on the writing
  // thread; on any thread count the file must stay the same.
  const std::vector<vb::TiffPage> pages{patterned(vb::PixelFormat::rgb8, 300, 217, vb::PageKind::Color),
                                        patterned(vb::PixelFormat::grey8, 411, 130, vb::PageKind::Gray),
                                        patterned(vb::PixelFormat::rgb8, 64, 500, vb::PageKind::BlackWhite)};
  const std::pair<const char*, const char*> cases[] = {{"lzw", "3A71BEAC05C97546F7A20CF9311A82C3"}, {"deflate", "77E529BE2CA38267BAC357CE3471AA87"}, {"none", "A553110226DDE1556F4FA732E1EC076A"}};
  Folder folder;
  for (const auto& [setting, digest] : cases) {
    // All three thread settings are held to the same digest. Each gets its own file, such as
    // lzw3.tif, so no run can read another's result.
    for (std::size_t threads : {1u, 3u, 0u}) {
      SCOPED_TRACE(std::string(setting) + " " + std::to_string(threads));
      const fs::path path = folder.path / (std::string(setting) + std::to_string(threads) + ".tif");
      ASSERT_TRUE(vb::write_tiff(path, pages, setting, {}, threads));
      std::ifstream in(path, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const vb::Md5Digest md5 = vb::md5_parts({bytes});
      std::string hex;
      // The pinned digests are in upper case, so this output is compared as it is.
      vb::append_hex_upper(hex, std::string_view(reinterpret_cast<const char*>(md5.data()), md5.size()));
      EXPECT_EQ(hex, digest) << bytes.size();
    }
  }
}

}  // namespace
