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
#include "output/page_pipeline.hpp"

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

// The page's image in the layout it is written in: grey or RGB.
Result<Image> load_page(const TiffPage& page) {
  Image image = VB_TRY(page.load());
  return page.kind != PageKind::Color ? to_grey(std::move(image)) : to_rgb(std::move(image));
}

// libtiff may work in the rows it is handed, so they are the page's own.
Status write_page(TIFF* tiff, const TiffPage& page, Image& image, std::uint16_t compression) {
  const bool grey = page.kind != PageKind::Color;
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
                                         std::string_view compression, NextName next_name, std::size_t threads) {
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
  const Status written = prepare_in_page_order<Image>(
      pages.size(), threads, [&](std::size_t i) { return load_page(pages[i]); },
      [&](std::size_t i, Image image) { return write_page(tiff, pages[i], image, mode); });
  TIFFClose(tiff);
  if (!written) return fail(written.error());
  if (!last_tiff_error.empty()) return fail(last_tiff_error);
  VB_TRY(file.commit());
  return file.target_path();
}

}  // namespace vb
