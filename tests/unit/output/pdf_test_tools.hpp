#pragma once
// Shared by the PDF and page-image tests: running the real checkers (qpdf,
// poppler, lcms2, exiftool) on files written into a temporary folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/codec.hpp"
#include "imaging/image.hpp"

namespace vb::testing {

struct CommandOutput {
  std::string text;
  int status = -1;
};

inline CommandOutput run_command(const std::string& command) {
  CommandOutput out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
    out.status = ::pclose(pipe);
  }
  return out;
}

inline std::filesystem::path write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  out += path.string();
  out += '\'';
  return out;
}

// A page with some structure, so JPEG and Flate have real work.
inline Image test_page(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  Image image = *make_image(width, height, format, 255);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = image.row(y);
    for (std::size_t i = 0; i < image.stride(); ++i)
      row[i] = static_cast<std::uint8_t>(((i / image.channels()) * 7 + y * 3 + (i % image.channels()) * 50) & 0xFF);
  }
  return image;
}

inline std::string test_jpeg(std::uint32_t width, std::uint32_t height, PixelFormat format, float dpi = 300) {
  return *encode_jpeg(test_page(width, height, format), 85, false, dpi);
}

}  // namespace vb::testing
