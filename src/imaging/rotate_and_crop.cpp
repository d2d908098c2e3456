#include "imaging/rotate_and_crop.hpp"

#include <algorithm>
#include <cmath>

#include "core/saturate.hpp"
#include "imaging/transform.hpp"

namespace vb {
namespace {

float clamp_fraction(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

std::uint32_t scaled(float fraction, std::uint32_t length) {
  return saturate_cast<std::uint32_t>(clamp_fraction(fraction) * static_cast<float>(length));
}

Image crop_fraction(const Image& page, const Crop& crop) {
  const auto [x, y, w, h] = crop;
  const std::uint32_t width = page.width;
  const std::uint32_t height = page.height;
  const std::uint32_t x0 = std::min(scaled(x, width), width - 1);
  const std::uint32_t y0 = std::min(scaled(y, height), height - 1);
  const std::uint32_t cw = std::clamp<std::uint32_t>(scaled(w, width), 1, width - x0);
  const std::uint32_t ch = std::clamp<std::uint32_t>(scaled(h, height), 1, height - y0);
  return vb::crop(page, x0, y0, cw, ch);
}

}  // namespace

std::int32_t normalise_rotation(std::int32_t rot) {
  const std::int32_t rest = rot % 360;
  return rest < 0 ? rest + 360 : rest;
}

Image rotate_and_crop(const Image& image, std::int32_t rot, const std::optional<Crop>& crop) {
  Image turned;
  switch (normalise_rotation(rot)) {
    case 90: turned = rotate90(image); break;
    case 180: turned = rotate180(image); break;
    case 270: turned = rotate270(image); break;
    default:
      // Unturned: crop straight from the page, without an intermediate copy.
      if (!crop || image.empty()) return image;
      return crop_fraction(image, *crop);
  }
  if (!crop || turned.empty()) return turned;
  return crop_fraction(turned, *crop);
}

Image rotate_and_crop(Image&& image, std::int32_t rot, const std::optional<Crop>& crop) {
  const std::int32_t turn = normalise_rotation(rot);
  if (!crop && turn != 90 && turn != 180 && turn != 270) return std::move(image);
  return rotate_and_crop(static_cast<const Image&>(image), rot, crop);
}

}  // namespace vb
