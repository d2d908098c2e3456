/*
 * Turns a page by quarter turns and cuts out a rectangle given as fractions of the turned page.
 * The rectangle is worked out in pixels on the turned page, mapped back to the unturned one, cut
 * there, and only then is the piece turned. Angles are first brought into 0 to 359, and those that
 * are not quarter turns leave the page unturned.
 */
#include "imaging/rotate_and_crop.hpp"

#include <algorithm>
#include <cmath>

#include "core/saturate.hpp"
#include "imaging/transform.hpp"

namespace vb {
namespace {

struct Rect {
  std::uint32_t x, y, w, h;
};

// NaN is tested first because `std::clamp` would pass it through.
float clamp_fraction(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

std::uint32_t scaled(float fraction, std::uint32_t length) {
  return saturate_cast<std::uint32_t>(clamp_fraction(fraction) * static_cast<float>(length));
}

// The kept rectangle on a (turned) page of width x height.
Rect crop_rect(const Crop& crop, std::uint32_t width, std::uint32_t height) {
  // Needs a width and height of at least 1, or the subtractions wrap around; the caller returns
  // early for empty images. The result lies inside the page and is never empty: x = 1.0 on 1000
  // pixels starts at 999 and leaves a width of 1.
  const auto [x, y, w, h] = crop;
  const std::uint32_t x0 = std::min(scaled(x, width), width - 1);
  const std::uint32_t y0 = std::min(scaled(y, height), height - 1);
  return {x0, y0, std::clamp<std::uint32_t>(scaled(w, width), 1, width - x0),
          std::clamp<std::uint32_t>(scaled(h, height), 1, height - y0)};
}

// Cutting before turning moves only the kept pixels; the rectangle is mapped
// back onto the unturned page.
Rect unturned_rect(const Rect& r, std::int32_t turn, std::uint32_t width, std::uint32_t height) {
  // `width` and `height` are those of the unturned page. On a 100 x 200 page turned by 90, a 50 x
  // 20 piece at the turned top left comes from x 0, y 150, size 20 x 50.
  switch (turn) {
    case 90: return {r.y, height - r.x - r.w, r.h, r.w};
    case 180: return {width - r.x - r.w, height - r.y - r.h, r.w, r.h};
    case 270: return {width - r.y - r.h, r.x, r.h, r.w};
    default: return r;
  }
}

Image turn_by(const Image& image, std::int32_t turn) {
  switch (turn) {
    case 90: return rotate90(image);
    case 180: return rotate180(image);
    case 270: return rotate270(image);
    default: return image;
  }
}

bool is_quarter_turn(std::int32_t turn) { return turn == 90 || turn == 180 || turn == 270; }

}  // namespace

std::int32_t normalise_rotation(std::int32_t rot) {
  // The remainder keeps the sign of `rot`: -90 stays -90 and becomes 270 below, while 450 gives
  // 90.
  const std::int32_t rest = rot % 360;
  return rest < 0 ? rest + 360 : rest;
}

Image rotate_and_crop(const Image& image, std::int32_t rot, const std::optional<Crop>& crop) {
  const std::int32_t turn = normalise_rotation(rot);
  if (!crop || image.empty()) return turn_by(image, turn);
  const bool sideways = turn == 90 || turn == 270;
  // A sideways turn swaps the sides, and the fractions refer to the page after turning.
  const Rect kept = crop_rect(*crop, sideways ? image.height : image.width, sideways ? image.width : image.height);
  const Rect source = unturned_rect(kept, turn, image.width, image.height);
  const Image part = vb::crop(image, source.x, source.y, source.w, source.h);
  return is_quarter_turn(turn) ? turn_by(part, turn) : part;
}

Image rotate_and_crop(Image&& image, std::int32_t rot, const std::optional<Crop>& crop) {
  // With nothing to cut or turn, the caller's pixels are moved out instead of copied.
  if (!crop && !is_quarter_turn(normalise_rotation(rot))) return std::move(image);
  return rotate_and_crop(static_cast<const Image&>(image), rot, crop);
}

}  // namespace vb
