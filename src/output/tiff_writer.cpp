#include "output/tiff_writer.hpp"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "core/atomic_file.hpp"
#include "core/io_error.hpp"
#include "core/saturate.hpp"
#include "imaging/convert.hpp"

namespace vb {
namespace {

// libtiff reports through process-wide handlers; keep the last message of the
// writing thread so it becomes the error text instead of going to stderr.
thread_local std::string last_tiff_error;

void capture_tiff_error(const char* module, const char* format, va_list args) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  last_tiff_error = module ? std::string(module) + ": " + message : std::string(message);
}

void ignore_tiff_warning(const char*, const char*, va_list) {}

void install_tiff_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(capture_tiff_error);
    TIFFSetWarningHandler(ignore_tiff_warning);
  });
}

std::uint16_t compression_of(std::string_view text) {
  if (text == "deflate") return COMPRESSION_ADOBE_DEFLATE;
  if (text == "none") return COMPRESSION_NONE;
  return COMPRESSION_LZW;
}

std::string tiff_failure(std::string_view fallback) {
  return last_tiff_error.empty() ? std::string(fallback) : last_tiff_error;
}

Status write_page(TIFF* tiff, const TiffPage& page, std::uint16_t compression) {
  Image image = VB_TRY(page.load());
  const bool grey = page.kind != PageKind::Color;
  image = grey ? to_grey(image) : to_rgb(image);
  const std::uint32_t dpi = saturate_cast<std::uint32_t>(static_cast<double>(page.dpi));
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, grey ? 1 : 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 6);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  for (std::uint32_t y = 0; y < image.height; ++y) {
    if (TIFFWriteScanline(tiff, image.row(y), y, 0) < 0) return fail(tiff_failure("TIFF write failed"));
  }
  if (!TIFFWriteDirectory(tiff)) return fail(tiff_failure("TIFF write failed"));
  return {};
}

}  // namespace

Result<std::filesystem::path> write_tiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages,
                                         std::string_view compression, NextName next_name) {
  install_tiff_handlers();
  last_tiff_error.clear();
  auto file = VB_TRY(AtomicFile::create(path, 0644, std::move(next_name)));
  // libtiff closes the descriptor it was given; hand it a duplicate so the
  // atomic file can still flush and rename its own.
  const int fd = ::dup(file.descriptor());
  if (fd < 0) return fail(io_error_text(errno));
  TIFF* tiff = TIFFFdOpen(fd, path.c_str(), "wl");
  if (!tiff) {
    ::close(fd);
    return fail(tiff_failure("cannot open TIFF for writing"));
  }
  const std::uint16_t mode = compression_of(compression);
  for (const TiffPage& page : pages) {
    if (auto written = write_page(tiff, page, mode); !written) {
      TIFFClose(tiff);
      return fail(written.error());
    }
  }
  TIFFClose(tiff);
  if (!last_tiff_error.empty()) return fail(last_tiff_error);
  VB_TRY(file.commit());
  return file.target_path();
}

}  // namespace vb
