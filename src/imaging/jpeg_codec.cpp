// JPEG through libjpeg-turbo. libjpeg reports fatal errors by calling
// error_exit, which by default ends the process; ours jumps back to the
// caller instead. The functions that arm setjmp hold no C++ objects, so the
// jump skips no destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "core/saturate.hpp"
#include "imaging/codec.hpp"

namespace vb {
namespace {

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
  auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  std::longjmp(trap->jump, 1);
}

// Warnings are ignored, except those that say scan lines are missing: the data
// ends inside the picture, either at the end of the file or at a marker (a file
// cut short that still ends with its end marker). libjpeg would fill the rest
// with grey and hand out a page that was never scanned.
void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) on_error(cinfo);
}

void install_trap(ErrorTrap& trap) {
  jpeg_std_error(&trap.manager);
  trap.manager.error_exit = on_error;
  trap.manager.emit_message = on_message;
  trap.message[0] = '\0';
}

// --- Decoding -----------------------------------------------------------------

struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorTrap trap{};
  bool created = false;
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool read_header(Decoder& d, const unsigned char* data, unsigned long size) {
  if (setjmp(d.trap.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  jpeg_mem_src(&d.cinfo, data, size);
  jpeg_read_header(&d.cinfo, TRUE);
  switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: d.cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: d.cinfo.out_color_space = JCS_CMYK; break;
    default: d.cinfo.out_color_space = JCS_RGB; break;
  }
  jpeg_calc_output_dimensions(&d.cinfo);
  return true;
}

// CMYK files (rare from scanners) are brought to RGB by the usual naive
// formula; Adobe's writers store the inks inverted.
void cmyk_row_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const unsigned c = inverted ? cmyk[4 * x] : 255u - cmyk[4 * x];
    const unsigned m = inverted ? cmyk[4 * x + 1] : 255u - cmyk[4 * x + 1];
    const unsigned yl = inverted ? cmyk[4 * x + 2] : 255u - cmyk[4 * x + 2];
    const unsigned k = inverted ? cmyk[4 * x + 3] : 255u - cmyk[4 * x + 3];
    rgb[3 * x] = static_cast<std::uint8_t>((c * k + 127) / 255);
    rgb[3 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    rgb[3 * x + 2] = static_cast<std::uint8_t>((yl * k + 127) / 255);
  }
}

bool read_pixels(Decoder& d, Image& image, std::uint8_t* cmyk_row) {
  if (setjmp(d.trap.jump)) return false;
  jpeg_start_decompress(&d.cinfo);
  const bool inverted = d.cinfo.saw_Adobe_marker;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    std::uint8_t* target = image.row(d.cinfo.output_scanline);
    JSAMPROW row = cmyk_row != nullptr ? cmyk_row : target;
    jpeg_read_scanlines(&d.cinfo, &row, 1);
    if (cmyk_row != nullptr) cmyk_row_to_rgb(cmyk_row, target, image.width, inverted);
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// --- Encoding -----------------------------------------------------------------

// Destination that grows a string, so the file is written once into memory.
struct StringDestination {
  jpeg_destination_mgr manager;
  std::string* out;
};

void init_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  dest->manager.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
  dest->manager.free_in_buffer = dest->out->size();
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  const std::size_t used = dest->out->size();
  bool grown = true;
  try {
    dest->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->manager.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data() + used);
  dest->manager.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->manager.free_in_buffer);
}

struct Encoder {
  jpeg_compress_struct cinfo{};
  ErrorTrap trap{};
  StringDestination destination{};
  bool created = false;
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

struct EncodeSettings {
  int quality;
  bool chroma444;
  std::uint16_t density;
};

bool compress(Encoder& e, const Image& image, const EncodeSettings& settings) {
  if (setjmp(e.trap.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.created = true;
  e.destination.manager.init_destination = init_destination;
  e.destination.manager.empty_output_buffer = empty_output_buffer;
  e.destination.manager.term_destination = term_destination;
  e.cinfo.dest = &e.destination.manager;
  e.cinfo.image_width = image.width;
  e.cinfo.image_height = image.height;
  const bool grey = image.format == PixelFormat::grey8;
  e.cinfo.input_components = grey ? 1 : 3;
  e.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&e.cinfo);
  jpeg_set_quality(&e.cinfo, settings.quality, TRUE);
  if (!grey && settings.chroma444) {
    e.cinfo.comp_info[0].h_samp_factor = 1;
    e.cinfo.comp_info[0].v_samp_factor = 1;
  }
  e.cinfo.write_JFIF_header = TRUE;
  e.cinfo.density_unit = 1;
  e.cinfo.X_density = settings.density;
  e.cinfo.Y_density = settings.density;
  jpeg_start_compress(&e.cinfo, TRUE);
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    // libjpeg's interface is not const-correct; it only reads the rows.
    JSAMPROW row = const_cast<std::uint8_t*>(image.row(e.cinfo.next_scanline));
    jpeg_write_scanlines(&e.cinfo, &row, 1);
  }
  jpeg_finish_compress(&e.cinfo);
  return true;
}

}  // namespace

Result<Image> decode_jpeg(std::string_view bytes) {
  Decoder d;
  install_trap(d.trap);
  d.cinfo.err = &d.trap.manager;
  if (!read_header(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    return fail(d.trap.message);
  }
  const bool grey = d.cinfo.out_color_space == JCS_GRAYSCALE;
  Image image = VB_TRY(make_image(d.cinfo.output_width, d.cinfo.output_height,
                                  grey ? PixelFormat::grey8 : PixelFormat::rgb8, 0));
  std::vector<std::uint8_t> cmyk_row;
  if (d.cinfo.out_color_space == JCS_CMYK) cmyk_row.resize(static_cast<std::size_t>(image.width) * 4);
  if (!read_pixels(d, image, cmyk_row.empty() ? nullptr : cmyk_row.data())) return fail(d.trap.message);
  return image;
}

Result<std::string> encode_jpeg(const Image& image, std::uint8_t quality, bool chroma444, float dpi) {
  if (image.width > 65535 || image.height > 65535) return fail("number too large to fit in target type");
  const EncodeSettings settings{
      .quality = std::clamp<int>(quality, 10, 100),
      .chroma444 = chroma444,
      .density = static_cast<std::uint16_t>(std::clamp<std::int64_t>(round_saturate<std::int64_t>(dpi), 1, 65535)),
  };
  std::string out;
  // A first guess of the file size saves most of the growing.
  out.resize(std::max<std::size_t>(16384, image.pixels.size() / 8));
  Encoder e;
  install_trap(e.trap);
  e.cinfo.err = &e.trap.manager;
  e.destination.out = &out;
  if (!compress(e, image, settings)) return fail(e.trap.message);
  return out;
}

}  // namespace vb
