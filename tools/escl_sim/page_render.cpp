/*
 * Draws a text page into an in-memory pixel buffer and returns it encoded as PNG or JPEG. The
 * render function sets the font size, places the title and a rule, then wraps each paragraph and
 * draws its lines downwards until the bottom margin is reached. Glyph coverage from FreeType is
 * blended into the canvas, whose tightly packed rows the encoders read directly. Measuring and
 * drawing share one font face, so the pixel size set last governs both.
 */
#include "page_render.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/utf8.hpp"

namespace escl_sim {
namespace {

using vb::fail;
using vb::Result;

// Row-major pixels with interleaved channels and no padding between rows; the encoders compute row
// addresses from that layout. Every byte starts at 255, which is white paper in both grey and RGB.
struct Canvas {
  std::uint32_t width, height, channels;
  std::vector<std::uint8_t> pixels;
  Canvas(std::uint32_t w, std::uint32_t h, std::uint32_t c)
      : width(w), height(h), channels(c), pixels(std::size_t(w) * h * c, 255) {}

  // Mixes ink over what is there, weighted by coverage: black at 128 over white gives (255 * 127 +
  // 0) / 255 = 127, and 255 replaces the pixel. Points outside the canvas are dropped, so callers
  // need not clip glyphs at the right or bottom edge.
  void blend(std::uint32_t x, std::uint32_t y, std::uint8_t coverage, const std::uint8_t* ink) {
    if (x >= width || y >= height || coverage == 0) return;
    std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * channels];
    for (std::uint32_t c = 0; c < channels; ++c) {
      p[c] = static_cast<std::uint8_t>((p[c] * (255 - coverage) + ink[c] * coverage) / 255);
    }
  }
  void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, const std::uint8_t* ink) {
    for (std::uint32_t y = y0; y < std::min(height, y0 + h); ++y)
      for (std::uint32_t x = x0; x < std::min(width, x0 + w); ++x) blend(x, y, 255, ink);
  }
};

struct Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first because it belongs to the library, which would take its faces down with
  // it. The null checks cover a setup that failed half-way.
  ~Font() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Moves i past the character it returns. The loops over text have no other step, so they end only
// because of this advance.
char32_t next_code_point(const std::string& text, std::size_t& i) {
  const vb::Utf8Decoded decoded = vb::decode_utf8(text, i);
  i += decoded.length;
  return decoded.code_point;
}

std::uint32_t text_width(Font& font, const std::string& text) {
  std::uint32_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (FT_Load_Char(font.face, next_code_point(text, i), FT_LOAD_DEFAULT) == 0) {
      // Advances are in 1/64 pixel: 640 becomes 10. draw_text rounds each glyph the same way, so a
      // measured line is as wide as the drawn one. A glyph that fails to load adds nothing.
      width += static_cast<std::uint32_t>(font.face->glyph->advance.x >> 6);
    }
  }
  return width;
}

void draw_text(Canvas& canvas, Font& font, const std::string& text, std::uint32_t x, std::uint32_t baseline,
               const std::uint8_t* ink) {
  for (std::size_t i = 0; i < text.size();) {
    // Skipping is enough here, since i has already moved on.
    if (FT_Load_Char(font.face, next_code_point(text, i), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = font.face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const long px = long(x) + glyph->bitmap_left + long(col);
        // bitmap_top counts upwards from the baseline while canvas rows count downwards: with
        // baseline 100 and top 12, the first row lands on 88.
        const long py = long(baseline) - glyph->bitmap_top + long(row);
        // Tested while still signed; a negative position turned unsigned would become a huge
        // coordinate.
        if (px < 0 || py < 0) continue;
        canvas.blend(std::uint32_t(px), std::uint32_t(py), bitmap.buffer[row * bitmap.pitch + col], ink);
      }
    }
    x += static_cast<std::uint32_t>(glyph->advance.x >> 6);
  }
}

// Words laid out in lines no wider than `width`.
std::vector<std::string> wrap(Font& font, const std::string& paragraph, std::uint32_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < paragraph.size()) {
    std::size_t end = paragraph.find(' ', start);
    if (end == std::string::npos) end = paragraph.size();
    const std::string word = paragraph.substr(start, end - start);
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A word wider than the limit is kept whole on a line of its own, because an empty line
    // accepts anything.
    if (!line.empty() && text_width(font, candidate) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The manager must stay the first member: the error callback gets a pointer to it and casts that
// to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

Result<std::string> encode_jpeg(const Canvas& canvas, std::uint32_t dpi) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  // libjpeg's default handler ends the process. This one jumps back to the setjmp below, which has
  // to be armed before the first call that can fail.
  error.manager.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1); };
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return fail("JPEG encoding failed");
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = canvas.width;
  info.image_height = canvas.height;
  info.input_components = static_cast<int>(canvas.channels);
  info.in_color_space = canvas.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so that is set before, and quality and density after,
  // or they would be overwritten.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  info.density_unit = 1;
  // Unit 1 means dots per inch. The field has 16 bits, hence the cap.
  info.X_density = info.Y_density = static_cast<UINT16>(std::min<std::uint32_t>(dpi, 65535));
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&canvas.pixels[std::size_t(info.next_scanline) * canvas.width * canvas.channels]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The size is final only after jpeg_finish_compress. The library allocated the buffer, and it is
  // ours to free once copied.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

Result<std::string> encode_png(const Canvas& canvas, std::uint32_t dpi) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("PNG encoding failed");
  png_infop info = png_create_info_struct(png);
  std::string out;
  // libpng reports errors by jumping back here, so failures in any later call share this cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("PNG encoding failed");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, canvas.width, canvas.height, 8, canvas.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // PNG stores density per metre: 300 dpi gives 11811.02, rounded to 11811.
  const auto per_metre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < canvas.height; ++y) {
    png_write_row(png, &canvas.pixels[std::size_t(y) * canvas.width * canvas.channels]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

Result<std::string> render_page(const PageSpec& spec, const std::string& font_path) {
  if (spec.width == 0 || spec.height == 0) return fail("empty page");
  Canvas canvas(spec.width, spec.height, spec.color ? 3 : 1);
  Font font;
  if (FT_Init_FreeType(&font.library) != 0 || FT_New_Face(font.library, font_path.c_str(), 0, &font.face) != 0) {
    return fail("cannot load font " + font_path);
  }
  const std::uint8_t black[3] = {0, 0, 0};
  // On a grey canvas blend reads just the first value, and 200 would be a pale grey; the rule is
  // therefore black there.
  const std::uint8_t accent[3] = {200, 30, 30};
  const std::uint32_t margin = spec.width / 10;
  const std::uint32_t title_px = std::max<std::uint32_t>(8, spec.height / 40);
  const std::uint32_t body_px = std::max<std::uint32_t>(6, spec.height / 70);

  // y is the baseline of the next text. At 2550 x 3508 the margin is 255 and the title 87 pixels
  // high, so the title sits on 342, the rule starts at 385 and the body counts from 472.
  std::uint32_t y = margin;
  FT_Set_Pixel_Sizes(font.face, 0, title_px);
  y += title_px;
  draw_text(canvas, font, spec.title, margin, y, black);
  y += title_px / 2;
  // A coloured rule under the title gives colour pages a colour to find.
  canvas.fill(margin, y, spec.width - 2 * margin, std::max<std::uint32_t>(2, title_px / 8), spec.color ? accent : black);
  y += title_px;

  // Must come before wrap, which measures with the size currently set.
  FT_Set_Pixel_Sizes(font.face, 0, body_px);
  for (const std::string& paragraph : spec.lines) {
    for (const std::string& line : wrap(font, paragraph, spec.width - 2 * margin)) {
      y += body_px * 3 / 2;
      // Leaves only the inner loop, but y never shrinks, so later paragraphs stop at their first
      // line too.
      if (y + margin > spec.height) break;
      draw_text(canvas, font, line, margin, y, black);
    }
    y += body_px;
  }
  // Any type other than "image/png" yields a JPEG.
  return spec.mime == "image/png" ? encode_png(canvas, spec.dpi) : encode_jpeg(canvas, spec.dpi);
}

}  // namespace escl_sim
