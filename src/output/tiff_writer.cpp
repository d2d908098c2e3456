/*
 * Writes the pages as one TIFF into an AtomicFile, which is committed only after libtiff has
 * closed its handle without an error. Each page is loaded, converted and compressed into a scratch
 * TIFF in memory, and its finished strips are then copied raw into the real file in page order.
 * Both steps set their fields through set_page_fields, because raw strips are readable only if
 * layout and codec match. libtiff's messages are collected per thread and become the error texts.
 */
#include "output/tiff_writer.hpp"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// Runs on the thread that made the libtiff call, so pages encoded at the same time do not mix
// their messages. A later message replaces an earlier one, and text beyond 511 characters is cut
// off.
void capture_tiff_error(const char* module, const char* format, va_list args) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  last_tiff_error = module ? std::string(module) + ": " + message : std::string(message);
}

// Warnings must not reach last_tiff_error, since any text there makes the write fail.
void ignore_tiff_warning(const char*, const char*, va_list) {}

void install_tiff_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(capture_tiff_error);
    TIFFSetWarningHandler(ignore_tiff_warning);
  });
}

std::uint16_t compression_of(TiffCompression compression) {
  switch (compression) {
    case TiffCompression::deflate: return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::none: return COMPRESSION_NONE;
    case TiffCompression::lzw: break;
  }
  // LZW leaves the switch to end up here, as would a value outside the enum.
  return COMPRESSION_LZW;
}

// Means something only if last_tiff_error was cleared before the failing work; otherwise an older
// message would be reported.
std::string tiff_failure(std::string_view fallback) {
  return last_tiff_error.empty() ? std::string(fallback) : last_tiff_error;
}

// The page's image in the layout it is written in: grey or RGB.
Result<Image> load_page(const TiffPage& page) {
  Image image = VB_TRY(page.load());
  // The same test on `kind` as in set_page_fields: the samples per pixel here must match the tag
  // there, or scanlines would have the wrong length.
  return page.kind != PageKind::Color ? to_grey(std::move(image)) : to_rgb(std::move(image));
}

// The same fields for the page wherever it is encoded, so its strips come out
// the same in a scratch file and in the real one.
void set_page_fields(TIFF* tiff, const TiffPage& page, std::uint32_t width, std::uint32_t height,
                     std::uint16_t compression) {
  const bool grey = page.kind != PageKind::Color;
  const std::uint32_t dpi = saturate_cast<std::uint32_t>(static_cast<double>(page.dpi));
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, grey ? 1 : 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  // This tag belongs to the deflate codec and exists only once the compression is set, hence the
  // order.
  if (compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 6);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
  // Comes last because the default is worked out from the width, samples and codec set above.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

// A file in memory for libtiff: the scratch file a page is encoded in.
struct MemoryFile {
  std::string bytes;
  // The position of the next write. Seeking moves it without changing `bytes`.
  std::uint64_t at = 0;
};

// Nothing is read back through libtiff; encode_page takes the strips straight from `bytes`.
tmsize_t memory_read(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t memory_write(thandle_t handle, void* data, tmsize_t size) {
  auto& file = *static_cast<MemoryFile*>(handle);
  const auto length = static_cast<std::size_t>(size);
  // Grows only when the write passes the end, since libtiff also goes back to patch what it wrote.
  // With 8 bytes held and `at` at 8, writing 100 gives 108; a gap left by a seek is filled with
  // zeros.
  if (file.bytes.size() < file.at + length) file.bytes.resize(file.at + length);
  std::memcpy(file.bytes.data() + file.at, data, length);
  file.at += length;
  return size;
}

toff_t memory_seek(thandle_t handle, toff_t offset, int whence) {
  auto& file = *static_cast<MemoryFile*>(handle);
  if (whence == SEEK_CUR) offset += file.at;
  else if (whence == SEEK_END) offset += file.bytes.size();
  file.at = offset;
  return offset;
}

// Nothing to release: the scratch file belongs to encode_page and outlives the handle.
int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Zero says that mapping is not available, so libtiff stays with the callbacks above.
int memory_map(thandle_t, void**, toff_t*) { return 0; }
void memory_unmap(thandle_t, void*, toff_t) {}

// A page compressed: its strips as libtiff's codec wrote them. This is the
// costly part of a TIFF page, and it runs on any thread.
struct EncodedPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Indexed by strip number, which write_page passes on unchanged.
  std::vector<std::string> strips;
};

Result<EncodedPage> encode_page(const TiffPage& page, std::uint16_t compression) {
  Image image = VB_TRY(load_page(page));
  // Cleared after the load, so that a message left on this thread by earlier work is not taken for
  // a failure of this page.
  last_tiff_error.clear();
  MemoryFile scratch;
  TIFF* tiff = TIFFClientOpen("page", "wl", &scratch, memory_read, memory_write, memory_seek, memory_close,
                              memory_size, memory_map, memory_unmap);
  if (!tiff) return fail(tiff_failure("cannot open TIFF for writing"));
  set_page_fields(tiff, page, image.width, image.height, compression);
  EncodedPage encoded{image.width, image.height, {}};
  // Failures are held here instead of returned at once, so that every path reaches TIFFClose.
  Status status;
  for (std::uint32_t y = 0; y < image.height && status; ++y)
    if (TIFFWriteScanline(tiff, image.row(y), y, 0) < 0) status = fail(tiff_failure("TIFF write failed"));
  std::uint64_t* offsets = nullptr;
  std::uint64_t* sizes = nullptr;
  // The flush pushes out the last strip, which is still buffered; only then are the offsets and
  // sizes complete. Both arrays belong to libtiff and are valid only while the handle is open, so
  // the strips are copied before the close.
  if (status && (!TIFFFlushData(tiff) || !TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) ||
                 !TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes)))
    status = fail(tiff_failure("TIFF write failed"));
  if (status) {
    const std::uint32_t strips = TIFFNumberOfStrips(tiff);
    for (std::uint32_t s = 0; s < strips && status; ++s) {
      if (offsets[s] + sizes[s] > scratch.bytes.size()) status = fail("TIFF write failed");
      else encoded.strips.push_back(scratch.bytes.substr(offsets[s], sizes[s]));
    }
  }
  TIFFClose(tiff);
  VB_TRY(status);
  // TIFFClose returns nothing, yet it still writes the directory; a message is the only sign that
  // this failed.
  if (!last_tiff_error.empty()) return fail(last_tiff_error);
  return encoded;
}

Status write_page(TIFF* tiff, const TiffPage& page, EncodedPage& encoded, std::uint16_t compression) {
  set_page_fields(tiff, page, encoded.width, encoded.height, compression);
  for (std::uint32_t s = 0; s < encoded.strips.size(); ++s) {
    std::string& strip = encoded.strips[s];
    // Raw strips bypass the codec, so the bytes land exactly as encode_page compressed them.
    if (TIFFWriteRawStrip(tiff, s, strip.data(), static_cast<tmsize_t>(strip.size())) < 0)
      return fail(tiff_failure("TIFF write failed"));
  }
  // Ends this page's image and starts an empty directory, which is why the fields are set anew for
  // each page.
  if (!TIFFWriteDirectory(tiff)) return fail(tiff_failure("TIFF write failed"));
  return {};
}

}  // namespace

Result<std::filesystem::path> write_tiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages,
                                         const Choice<TiffCompression>& compression, NextName next_name,
                                         std::size_t threads) {
  install_tiff_handlers();
  last_tiff_error.clear();
  auto file = VB_TRY(AtomicFile::create(path, 0644, std::move(next_name)));
  // libtiff closes the descriptor it was given; hand it a duplicate so the
  // atomic file can still flush and rename its own.
  const int fd = ::dup(file.descriptor());
  if (fd < 0) return fail(io_error_text(errno));
  TIFF* tiff = TIFFFdOpen(fd, path.c_str(), "wl");
  // When the open fails, the duplicate is still ours to close.
  if (!tiff) {
    ::close(fd);
    return fail(tiff_failure("cannot open TIFF for writing"));
  }
  const std::uint16_t mode = compression_of(compression.kind());
  // Encoding works on its own scratch file and can run in parallel; `tiff` is used only by the
  // second callback.
  const Status written = prepare_in_page_order<EncodedPage>(
      pages.size(), threads, [&](std::size_t i) { return encode_page(pages[i], mode); },
      [&](std::size_t i, EncodedPage page) { return write_page(tiff, pages[i], page, mode); });
  // Closed before the result is looked at, so the handle is released on failure too, and before
  // the commit, so that libtiff's last writes are in the file.
  TIFFClose(tiff);
  if (!written) return fail(written.error());
  if (!last_tiff_error.empty()) return fail(last_tiff_error);
  VB_TRY(file.commit());
  // Asked after the commit, as `next_name` may have led to another name than `path`.
  return file.target_path();
}

}  // namespace vb
