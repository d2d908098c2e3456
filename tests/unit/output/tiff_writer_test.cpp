#include "output/tiff_writer.hpp"

#include <gtest/gtest.h>

#include "support/run_command.hpp"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct Folder {
  fs::path path;
  Folder() {
    char pattern[] = "/tmp/vb-tiff-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Folder() { fs::remove_all(path); }
};

vb::TiffPage page_of(vb::PixelFormat format, std::uint32_t width, std::uint8_t fill, vb::PageKind kind, float dpi) {
  return {[=]() { return vb::make_image(width, 40, format, fill); }, kind, dpi};
}

using vb::testing::run_command;

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(WriteTiff, PagesCompressionAndResolution) {
  Folder folder;
  const std::vector<vb::TiffPage> pages{page_of(vb::PixelFormat::rgb8, 30, 200, vb::PageKind::Color, 300.7f),
                                        page_of(vb::PixelFormat::grey8, 20, 128, vb::PageKind::Gray, 150),
                                        page_of(vb::PixelFormat::grey8, 10, 255, vb::PageKind::BlackWhite, 0)};
  const std::pair<const char*, const char*> cases[] = {
      {"Deflate", "LZW"}, {"lzw", "LZW"}, {"zip", "LZW"}, {"deflate", "AdobeDeflate"}, {"none", "None"}};
  for (const auto& [setting, scheme] : cases) {
    const fs::path path = folder.path / "a.tif";
    const auto written = vb::write_tiff(path, pages, setting);
    ASSERT_TRUE(written) << setting << ": " << written.error();
    const std::string info = run_command("tiffinfo '" + path.string() + "' 2>&1");
    EXPECT_EQ(count(info, "TIFF Directory"), 3) << info;
    EXPECT_EQ(count(info, std::string("Compression Scheme: ") + scheme + "\n"), 3) << setting << info;
    EXPECT_NE(info.find("Image Width: 30 Image Length: 40"), std::string::npos);
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 0, 0 pixels/inch"), std::string::npos) << info;
    EXPECT_EQ(count(info, "Photometric Interpretation: RGB color"), 1);
    EXPECT_EQ(count(info, "Photometric Interpretation: min-is-black"), 2);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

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
