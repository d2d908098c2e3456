/*
 * Draws one line of text onto a page by rasterising its glyphs into an 8-bit coverage mask and
 * blending one colour through that mask. draw_stamp drives the steps: it opens the face, lays the
 * glyphs out in unrotated mask pixels, places the turned mask on the page and rasterises just the
 * part that lands there. Page, turned-mask and text-mask pixels are three separate coordinate
 * systems; the blend loop walks the turned mask and maps each pixel back to the text mask. Layout
 * and rasterising must use the same load flags and scale, or outlines would not sit at their
 * carets.
 */
#include "imaging/stamp_draw.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/white_space.hpp"
#include "core/code_points.hpp"
#include "core/saturate.hpp"
#include "imaging/font_faces.hpp"
#include "imaging/font_file.hpp"

namespace vb {
namespace {

// Bounds of the point size, so a typo cannot ask for a mask of absurd size.
constexpr float min_size_pt = 1;
constexpr float max_size_pt = 500;

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// An open face; FreeType reads the font bytes in place, so they live here too.
struct OpenFace {
  std::vector<std::uint8_t> file;  // empty for a built-in face
  // Members are destroyed in reverse order, so the face closes before its library and the font
  // bytes go last. Closing the library first would already destroy the face, and the face closer
  // would then free it again.
  std::unique_ptr<FT_LibraryRec_, LibraryCloser> library;
  std::unique_ptr<FT_FaceRec_, FaceCloser> face;
};

Result<OpenFace> open_face(const StampStyle& style) {
  OpenFace open;
  std::span<const std::uint8_t> bytes;
  if (style.font.empty()) {
    // The built-in faces are indexed 0 regular, 1 bold, 2 italic, 3 bold italic.
    bytes = builtin_face(static_cast<std::size_t>(style.bold) + 2 * static_cast<std::size_t>(style.italic));
  } else {
    open.file = VB_TRY(read_font_file(style.font));
    bytes = open.file;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return fail("err.stamp_font");
  // Ownership is taken at once, so the error returns below release the library.
  open.library.reset(library);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
    return fail("err.stamp_font");
  open.face.reset(face);
  // Sizing divides by the ascent-to-descent range; a face without outlines or
  // without that range cannot draw a stamp.
  if (!FT_IS_SCALABLE(face) || face->ascender - face->descender <= 0) return fail("err.stamp_font");
  // Moving the vector hands over its heap buffer, so the address FreeType holds for the font bytes
  // stays valid in the returned object.
  return open;
}

struct PlacedGlyph {
  FT_UInt index;
  float x;  // caret position in pixels
};

struct Layout {
  std::vector<PlacedGlyph> glyphs;
  // Starts at 1 to leave a one-pixel left margin; once the layout is done it holds the right end
  // of the text.
  float caret = 1;
};

// Unscaled loading yields advances, kerning and outline points in font units, which the callers
// multiply by one common float scale.
constexpr FT_Int32 outline_load_flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Walks the text once, moving the caret by kerning and advance. With a scale of 0.05 and advances
// of 600 units, unkerned glyphs land at 1, 31 and 61 pixels.
Layout lay_out(FT_Face face, const std::u32string& characters, float scale) {
  Layout layout;
  layout.glyphs.reserve(characters.size());
  const bool kerning = FT_HAS_KERNING(face);
  FT_UInt previous = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const FT_UInt index = FT_Get_Char_Index(face, characters[i]);
    // Kerning belongs to a pair, so the first glyph has none; it must move the caret before the
    // glyph is placed.
    if (i > 0 && kerning) {
      FT_Vector pair{};
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &pair) == 0)
        layout.caret += static_cast<float>(pair.x) * scale;
    }
    layout.glyphs.push_back({index, layout.caret});
    // A glyph that fails to load keeps its entry but takes no width.
    if (FT_Load_Glyph(face, index, outline_load_flags) == 0)
      layout.caret += static_cast<float>(face->glyph->metrics.horiAdvance) * scale;
    previous = index;
  }
  return layout;
}

// A half-open pixel rectangle.
struct Rect {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  std::int64_t width() const { return x1 - x0; }
  std::int64_t height() const { return y1 - y0; }
};

// Quarter turns of the text mask; `turned_to_mask` gives the mask pixel that a
// pixel of the turned mask shows.
enum class Turn { none, cw90, half, ccw90 };

Turn turn_of(std::uint32_t rotation) {
  // Reduction comes first, so 450 acts as 90; an angle such as 45 is not a quarter turn and leaves
  // the text upright.
  switch (rotation % 360) {
    case 90: return Turn::cw90;
    case 180: return Turn::half;
    case 270: return Turn::ccw90;
    default: return Turn::none;
  }
}

struct TurnedPoint {
  std::int64_t x, y;
};

TurnedPoint turned_to_mask(Turn turn, std::int64_t tx, std::int64_t ty, std::int64_t mask_w, std::int64_t mask_h) {
  switch (turn) {
    // For a 100 x 20 mask turned clockwise, turned pixel (0, 0) shows mask pixel (0, 19): the
    // bottom-left corner of the text moves to the top left.
    case Turn::cw90: return {ty, mask_h - 1 - tx};
    case Turn::half: return {mask_w - 1 - tx, mask_h - 1 - ty};
    case Turn::ccw90: return {mask_w - 1 - ty, tx};
    case Turn::none: break;
  }
  return {tx, ty};
}

// The mask rectangle whose pixels fill the turned rectangle `turned`.
Rect mask_rect_of(Turn turn, const Rect& turned, std::int64_t mask_w, std::int64_t mask_h) {
  switch (turn) {
    // The far edges are exclusive, so no -1 appears here, unlike in turned_to_mask. With a mask
    // height of 20, turned columns 0..5 need mask rows 15..20, that is rows 15 to 19. Both
    // functions must describe the same turn, or the blend loop would read outside the window.
    case Turn::cw90: return {turned.y0, mask_h - turned.x1, turned.y1, mask_h - turned.x0};
    case Turn::half: return {mask_w - turned.x1, mask_h - turned.y1, mask_w - turned.x0, mask_h - turned.y0};
    case Turn::ccw90: return {mask_w - turned.y1, turned.x0, mask_w - turned.y0, turned.x1};
    case Turn::none: break;
  }
  return turned;
}

// A substring test lets one position such as "top_right" set both axes.
bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Where the turned mask's top-left corner lands on the page.
TurnedPoint place(const StampStyle& style, float dpi, float page_w, float page_h, float w, float h) {
  // Millimetres to pixels: 10 mm at 300 dpi is about 118 pixels.
  const float ox = (style.offset_mm[0] / 25.4f) * dpi;
  const float oy = (style.offset_mm[1] / 25.4f) * dpi;
  // Centred unless the position names an edge. The offset shifts a centred stamp right and down,
  // but moves a right or bottom stamp inwards from its edge.
  float x = ox + (page_w - w) * 0.5f;
  if (contains(style.position, "left")) x = ox;
  else if (contains(style.position, "right")) x = (page_w - w) - ox;
  float y = oy + (page_h - h) * 0.5f;
  if (contains(style.position, "top")) y = oy;
  else if (contains(style.position, "bottom")) y = (page_h - h) - oy;
  // The result may be negative or beyond the page; draw_stamp clips it.
  return {round_saturate<std::int64_t>(x), round_saturate<std::int64_t>(y)};
}

// The part of the text mask that is rasterised: only what can reach the page.
struct MaskWindow {
  Rect area;  // in text-mask pixels
  std::vector<std::uint8_t> coverage;
  // Takes full text-mask coordinates and subtracts the window's origin. There is no bounds check,
  // so the point must lie inside `area`.
  std::uint8_t& at(std::int64_t x, std::int64_t y) {
    return coverage[static_cast<std::size_t>((y - area.y0) * area.width() + (x - area.x0))];
  }
};

// Called by FreeType with the covered runs of one scanline; `user` is the MaskWindow that
// rasterise passes in its parameters.
void fill_spans(int y, int count, const FT_Span* spans, void* user) {
  auto& window = *static_cast<MaskWindow*>(user);
  // FreeType counts rows upwards from the bottom of the clip box.
  const std::int64_t row = window.area.height() - 1 - y;
  if (row < 0 || row >= window.area.height()) return;
  for (int i = 0; i < count; ++i) {
    // Runs are cut to the window width, as a longer one would write into the next row or past the
    // buffer.
    const std::int64_t begin = std::max<std::int64_t>(spans[i].x, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{spans[i].x} + spans[i].len, window.area.width());
    std::uint8_t* line = window.coverage.data() + row * window.area.width();
    for (std::int64_t x = begin; x < end; ++x) blend_glyph_coverage(line[x], spans[i].coverage);
  }
}

// Draws one laid-out glyph into the window, adding to what earlier glyphs left there.
void rasterise(FT_Library library, FT_Face face, const PlacedGlyph& glyph, float scale, float baseline,
               MaskWindow& window) {
  // The face has a single glyph slot that each load overwrites, so the outline must be loaded
  // again after the layout pass. That also makes it fine to change its points in place below.
  if (FT_Load_Glyph(face, glyph.index, outline_load_flags) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  // A space has no outline points and needs no drawing.
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return;
  FT_BBox box{};
  // The control box also encloses off-curve points, so it may be larger than the visible shape but
  // never smaller; skipping by it loses no pixels.
  FT_Outline_Get_CBox(&slot->outline, &box);
  const double left = glyph.x + static_cast<double>(box.xMin) * scale;
  const double right = glyph.x + static_cast<double>(box.xMax) * scale;
  const double top = baseline - static_cast<double>(box.yMax) * scale;
  const double bottom = baseline - static_cast<double>(box.yMin) * scale;
  const Rect& area = window.area;
  if (right < static_cast<double>(area.x0) || left > static_cast<double>(area.x1) ||
      bottom < static_cast<double>(area.y0) || top > static_cast<double>(area.y1))
    return;
  // Unhinted outline in font units, scaled and moved into the window's own
  // 26.6 coordinates with y pointing up.
  FT_Outline& outline = slot->outline;
  for (short i = 0; i < outline.n_points; ++i) {
    const double x = glyph.x + static_cast<double>(outline.points[i].x) * scale - static_cast<double>(area.x0);
    const double y_down = baseline - static_cast<double>(outline.points[i].y) * scale - static_cast<double>(area.y0);
    const double y_up = static_cast<double>(area.height()) - y_down;
    // 26.6 coordinates count 64ths of a pixel, so 2.5 pixels become 160.
    outline.points[i].x = round_saturate<FT_Pos>(x * 64);
    outline.points[i].y = round_saturate<FT_Pos>(y_up * 64);
  }
  FT_Raster_Params params{};
  params.source = &outline;
  // Direct mode sends spans to the callback instead of filling a bitmap, and the clip box, given
  // in whole pixels, confines them to the window.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = fill_spans;
  params.user = &window;
  params.clip_box = {0, 0, static_cast<FT_Pos>(area.width()), static_cast<FT_Pos>(area.height())};
  // A glyph the rasteriser refuses (coordinates beyond its range) stays blank.
  FT_Outline_Render(library, &outline, &params);
}

}  // namespace

Result<StampColor> parse_stamp_color(std::string_view color) {
  std::string_view digits = trim_white_space(color);
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Six characters must remain after the '#' signs, so short forms such as "#fff" fail. "+12345"
  // passes with five digits and reads as 0x012345.
  if (digits.size() != 6) return fail("err.stamp_color");
  std::uint32_t value = 0;
  // Read as an unsigned number in base 16, which also admits a leading '+'.
  const std::string_view number = digits.front() == '+' ? digits.substr(1) : digits;
  for (const char c : number) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return fail("err.stamp_color");
    value = value * 16 + digit;
  }
  // Each cast keeps the low byte: 0x12AB34 splits into 0x12, 0xAB and 0x34.
  return StampColor{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value)};
}

std::uint8_t blend_gray_pixel(std::uint8_t pixel, std::uint8_t grey, float weight) {
  const float p = pixel;
  // Linear mix: weight 0 keeps the pixel and 1 gives `grey`. Pixel 200 with grey 0 at weight 0.25
  // becomes 150.
  return round_saturate<std::uint8_t>(p + (static_cast<float>(grey) - p) * weight);
}

// `pixel` must point at three writable bytes in R, G, B order.
void blend_rgb(std::uint8_t* pixel, StampColor color, float weight) {
  pixel[0] = blend_gray_pixel(pixel[0], color.red, weight);
  pixel[1] = blend_gray_pixel(pixel[1], color.green, weight);
  pixel[2] = blend_gray_pixel(pixel[2], color.blue, weight);
}

Result<Image> draw_stamp(Image page, const StampStyle& style, std::string_view text, float dpi) {
  // Blank text returns before the colour and font are looked at, so bad settings cause no error
  // when there is nothing to draw.
  if (trim_white_space(text).empty()) return page;
  const StampColor color = VB_TRY(parse_stamp_color(style.color));
  const OpenFace open = VB_TRY(open_face(style));
  FT_Face face = open.face.get();

  // std::fmax drops a NaN, so a NaN size becomes the minimum. 12 points at 300 dpi give 50 pixels.
  const float px = std::fmin(std::fmax(style.size, min_size_pt), max_size_pt) * dpi / 72.0f;
  // The negated comparison also catches NaN, which can still come from `dpi`.
  if (!(px > 0) || !std::isfinite(px)) return page;
  const float ascent = static_cast<float>(face->ascender);
  const float descent = static_cast<float>(face->descender);
  // The descender is normally negative, so the difference is the full line height. Ascent 800 and
  // descent -200 at 50 pixels give scale 0.05 and a baseline at 41, including the one-pixel top
  // margin.
  const float scale = px / (ascent - descent);
  const float baseline = 1 + ascent * scale;

  const Layout layout = lay_out(face, code_points(text), scale);
  // Limiting to 32 bits before the 64-bit addition keeps the later size and position arithmetic
  // from overflowing.
  const std::int64_t mask_w = saturate_cast<std::uint32_t>(std::ceil(layout.caret)) + std::int64_t{2};
  const std::int64_t mask_h = saturate_cast<std::uint32_t>(std::ceil(ascent * scale - descent * scale)) + std::int64_t{2};

  const Turn turn = turn_of(style.rotation);
  const bool swapped = turn == Turn::cw90 || turn == Turn::ccw90;
  const std::int64_t turned_w = swapped ? mask_h : mask_w;
  const std::int64_t turned_h = swapped ? mask_w : mask_h;
  const std::int64_t page_w = page.width;
  const std::int64_t page_h = page.height;
  const TurnedPoint origin = place(style, dpi, static_cast<float>(page_w), static_cast<float>(page_h),
                                   static_cast<float>(turned_w), static_cast<float>(turned_h));

  // The turned mask's pixels that fall on the page; nothing else is drawn.
  const Rect visible{std::max<std::int64_t>(0, -origin.x), std::max<std::int64_t>(0, -origin.y),
                     std::min(turned_w, page_w - origin.x), std::min(turned_h, page_h - origin.y)};
  // The stamp lies wholly off the page.
  if (visible.empty()) return page;
  MaskWindow window;
  window.area = mask_rect_of(turn, visible, mask_w, mask_h);
  // The window is no larger than the page, however long the text is. It starts at zero because
  // glyphs can only raise coverage.
  window.coverage.assign(static_cast<std::size_t>(window.area.width() * window.area.height()), 0);
  for (const PlacedGlyph& glyph : layout.glyphs) rasterise(open.library.get(), face, glyph, scale, baseline, window);

  const bool grey = page.format == PixelFormat::grey8;
  // A grey page receives the colour's luma: pure red becomes 76.
  const std::uint8_t stamp_grey =
      round_saturate<std::uint8_t>(0.299f * color.red + 0.587f * color.green + 0.114f * color.blue);
  const unsigned channels = page.channels();
  for (std::int64_t ty = visible.y0; ty < visible.y1; ++ty) {
    std::uint8_t* row = page.row(static_cast<std::uint32_t>(origin.y + ty));
    for (std::int64_t tx = visible.x0; tx < visible.x1; ++tx) {
      // `visible` and the window describe the same pixels through the same turn, so this point
      // always lies inside the window.
      const TurnedPoint source = turned_to_mask(turn, tx, ty, mask_w, mask_h);
      const std::uint8_t coverage = window.at(source.x, source.y);
      if (coverage == 0) continue;
      const float weight = static_cast<float>(coverage) / 255.0f;
      std::uint8_t* pixel = row + static_cast<std::size_t>(origin.x + tx) * channels;
      if (grey) *pixel = blend_gray_pixel(*pixel, stamp_grey, weight);
      else blend_rgb(pixel, color, weight);
    }
  }
  return page;
}

}  // namespace vb
