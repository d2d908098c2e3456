#include "output/tiff_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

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

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

int count(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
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
    const std::string info = run("tiffinfo '" + path.string() + "' 2>&1");
    EXPECT_EQ(count(info, std::regex("TIFF Directory")), 3) << info;
    EXPECT_EQ(count(info, std::regex(std::string("Compression Scheme: ") + scheme + "\n")), 3) << setting << info;
    EXPECT_NE(info.find("Image Width: 30 Image Length: 40"), std::string::npos);
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 0, 0 pixels/inch"), std::string::npos) << info;
    EXPECT_EQ(count(info, std::regex("Photometric Interpretation: RGB color")), 1);
    EXPECT_EQ(count(info, std::regex("Photometric Interpretation: min-is-black")), 2);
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
