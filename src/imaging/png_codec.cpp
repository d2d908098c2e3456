// PNG through libpng. Its error callback must not return; ours jumps back to
// the function that armed setjmp, which holds no C++ objects.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <libdeflate.h>
#include <png.h>

#include "imaging/codec.hpp"

namespace vb {
namespace {

struct Trap {
  std::jmp_buf jump;
  char message[256];
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* trap = static_cast<Trap*>(png_get_error_ptr(png));
  std::snprintf(trap->message, sizeof trap->message, "%s", message != nullptr ? message : "PNG error");
  std::longjmp(trap->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

// --- Decoding -----------------------------------------------------------------

struct Reader {
  Trap trap{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string_view bytes;
  std::size_t position = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 0;
  ~Reader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

void read_bytes(png_structp png, png_bytep target, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->bytes.size() - reader->position < length) png_error(png, "unexpected end of PNG data");
  std::memcpy(target, reader->bytes.data() + reader->position, length);
  reader->position += length;
}

bool read_header(Reader& r) {
  if (setjmp(r.trap.jump)) return false;
  r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) png_error(r.png, "out of memory");
  png_set_read_fn(r.png, &r, read_bytes);
  png_read_info(r.png, r.info);
  const int depth = png_get_bit_depth(r.png, r.info);
  const int colour = png_get_color_type(r.png, r.info);
  // 16-bit samples are scaled (v * 255 / 65535, rounded), not truncated.
  if (depth == 16) png_set_scale_16(r.png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
  // Alpha, and transparency chunks, which are never expanded, are dropped;
  // the colour samples stay as stored.
  // (Palette expansion turns a tRNS chunk into alpha, so that is stripped too.)
  if ((colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0) {
    png_set_strip_alpha(r.png);
  }
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  r.width = png_get_image_width(r.png, r.info);
  r.height = png_get_image_height(r.png, r.info);
  r.channels = png_get_channels(r.png, r.info);
  if (r.channels != 1 && r.channels != 3) png_error(r.png, "unsupported PNG layout");
  return true;
}

bool read_rows(Reader& r, png_bytep* rows) {
  if (setjmp(r.trap.jump)) return false;
  png_read_image(r.png, rows);
  return true;
}

// --- Encoding -----------------------------------------------------------------

struct Writer {
  Trap trap{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string* out = nullptr;
  ~Writer() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    writer->out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

bool write_png(Writer& w, const Image& image, png_bytep* rows) {
  if (setjmp(w.trap.jump)) return false;
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) png_error(w.png, "out of memory");
  png_set_write_fn(w.png, &w, write_bytes, flush_nothing);
  png_set_IHDR(w.png, w.info, image.width, image.height, 8,
               image.format == PixelFormat::grey8 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  png_write_image(w.png, rows);
  png_write_end(w.png, w.info);
  return true;
}

// --- Fast encoding ------------------------------------------------------------
//
// Page images go straight into the viewer or the OCR engine, so speed matters
// more than the last few percent of size: the rows take the Up filter and the
// whole image is compressed in one call to libdeflate, which is several times
// faster than zlib streaming through libpng at a smaller size. The file holds
// IHDR, the image data in IDAT chunks and IEND, nothing else.

// Both far beyond the pixel cap; outside them libpng writes, and refuses, as before.
constexpr std::uint32_t fast_side_limit = 1'000'000;
// Level 1 is the fastest; higher levels cost more time than they save bytes
// on scanned pages.
constexpr int fast_level = 1;
constexpr std::size_t idat_bytes = std::size_t{1} << 20;

void put_be32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
  out.append(bytes, 4);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t body = out.size();
  out.append(type);
  out.append(data);
  put_be32(out, libdeflate_crc32(0, out.data() + body, out.size() - body));
}

// Each row's filter byte (2, Up) and its differences from the row above; the
// row above the first counts as zeros.
void filter_up(const Image& image, std::uint8_t* out) {
  const std::size_t stride = image.stride();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.row(y);
    *out++ = 2;
    if (y == 0) {
      std::memcpy(out, row, stride);
    } else {
      const std::uint8_t* above = image.row(y - 1);
      for (std::size_t x = 0; x < stride; ++x) out[x] = static_cast<std::uint8_t>(row[x] - above[x]);
    }
    out += stride;
  }
}

struct FreeCompressor {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

Result<std::string> encode_png_fast(const Image& image) {
  const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(fast_level));
  if (compressor == nullptr) return fail("out of memory");
  std::vector<std::uint8_t> filtered;
  std::vector<char> packed;
  std::string out;
  try {
    filtered.resize(static_cast<std::size_t>(image.height) * (image.stride() + 1));
    packed.resize(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    out.reserve(packed.size() / 2 + 1024);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  filter_up(image, filtered.data());
  const std::size_t size =
      libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(), packed.data(), packed.size());
  if (size == 0) return fail("out of memory");
  std::string header;
  put_be32(header, image.width);
  put_be32(header, image.height);
  // Depth 8, colour type, then deflate compression, adaptive filtering, no interlace.
  header += {8, static_cast<char>(image.format == PixelFormat::grey8 ? 0 : 2), 0, 0, 0};
  try {
    out.append("\x89PNG\r\n\x1A\n");
    put_chunk(out, "IHDR", header);
    for (std::size_t at = 0; at < size; at += idat_bytes) {
      put_chunk(out, "IDAT", std::string_view(packed.data() + at, std::min(idat_bytes, size - at)));
    }
    put_chunk(out, "IEND", {});
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  return out;
}

}  // namespace

Result<Image> decode_png(std::string_view bytes) {
  Reader r;
  r.bytes = bytes;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.trap, on_error, on_warning);
  if (r.png == nullptr) return fail("out of memory");
  if (!read_header(r)) return fail(r.trap.message);
  Image image = VB_TRY(make_image(r.width, r.height, r.channels == 1 ? PixelFormat::grey8 : PixelFormat::rgb8, 0));
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = image.row(y);
  if (!read_rows(r, rows.data())) return fail(r.trap.message);
  return image;
}

Result<std::string> encode_png(const Image& image, PngEffort effort) {
  if (effort == PngEffort::fast && image.width > 0 && image.height > 0 && image.width <= fast_side_limit &&
      image.height <= fast_side_limit) {
    return encode_png_fast(image);
  }
  std::string out;
  out.reserve(image.pixels.size() / 4 + 1024);
  Writer w;
  w.out = &out;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.trap, on_error, on_warning);
  if (w.png == nullptr) return fail("out of memory");
  std::vector<png_bytep> rows(image.height);
  // libpng's interface is not const-correct; it only reads the rows.
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.row(y));
  if (!write_png(w, image, rows.data())) return fail(w.trap.message);
  return out;
}

}  // namespace vb
