#include "shell/page_render.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/base64.hpp"
#include "core/saturate.hpp"
#include "imaging/codec.hpp"
#include "imaging/convert.hpp"
#include "imaging/resize.hpp"

namespace vb {
namespace {

// Brightness and contrast as one 256-entry table: ((i - 128) * k + 128) +
// 1.28 * b in single precision, clamped and truncated. Stand-in with the
// signature of the page-imaging tone step (imaging/tone.hpp), which replaces
// it when both are on one branch.
Image adjust_brightness_contrast(Image image, std::int32_t brightness, std::int32_t contrast) {
  const std::int32_t b = std::clamp(brightness, -100, 100);
  const std::int32_t c = std::clamp(contrast, -100, 100);
  const float k = static_cast<float>(c + 100) / 100.0f;
  const float offset = static_cast<float>(b) * 1.28f;
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const float v = ((static_cast<float>(i) - 128.0f) * k + 128.0f) + offset;
    table[static_cast<std::size_t>(i)] = saturate_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  }
  for (std::uint8_t& sample : image.pixels) sample = table[sample];
  return image;
}

Result<Image> load_edited(const Session& session, std::uint32_t id, const std::optional<Adjust>& adj) {
  const std::filesystem::path file = VB_TRY(session.page_file(id));
  Image image = VB_TRY(load_page_image(PageSource(file)));
  if (adj && *adj != Adjust{0, 0}) image = adjust_brightness_contrast(std::move(image), (*adj)[0], (*adj)[1]);
  return image;
}

std::string data_url(std::string_view mime, std::string_view bytes) {
  std::string url = "data:";
  url.append(mime).append(";base64,").append(base64_encode(bytes));
  return url;
}

// Viewer previews: full chroma, so coloured marks keep their edges.
constexpr std::uint8_t preview_quality = 75;
// Previews are shown by their pixels; the density is only nominal.
constexpr float preview_density = 96.0f;
constexpr std::uint32_t min_box = 64;
constexpr std::uint32_t max_box = 4000;
// Text recognition works best near 300 dpi; more only costs time.
constexpr float ocr_dpi = 300.0f;

}  // namespace

Result<std::string> jpeg_data_url(const Image& image, std::uint32_t box_edge) {
  const ImageSize size = fit_size(image.width, image.height, box_edge);
  const Image fitted = to_rgb(thumbnail(image, size.width, size.height));
  const std::string jpeg = VB_TRY(encode_jpeg(fitted, preview_quality, true, preview_density));
  return data_url("image/jpeg", jpeg);
}

Result<std::string> ocr_png_data_url(const Image& image, std::int32_t rot, const std::optional<Crop>& crop,
                                     float dpi, std::uint32_t max_dim) {
  return ocr_png_data_url(Image(image), rot, crop, dpi, max_dim);
}

Result<std::string> ocr_png_data_url(Image&& image, std::int32_t rot, const std::optional<Crop>& crop, float dpi,
                                     std::uint32_t max_dim) {
  Image page = rotate_and_crop(std::move(image), rot, crop);
  if (dpi > ocr_dpi) {
    const float factor = ocr_dpi / dpi;
    const auto side = [&](std::uint32_t length) {
      return std::max<std::uint32_t>(1, round_saturate<std::uint32_t>(static_cast<float>(length) * factor));
    };
    page = resize(page, side(page.width), side(page.height), ResizeFilter::lanczos3);
    dpi = ocr_dpi;
  }
  if (dpi >= 150.0f) page = gaussian_blur(to_grey(std::move(page)), dpi / 240.0f);
  const std::uint32_t edge = std::max(max_dim, min_box);
  if (std::max(page.width, page.height) > edge) {
    const ImageSize size = fit_size(page.width, page.height, edge);
    page = resize(page, size.width, size.height, ResizeFilter::triangle);
  }
  const std::string png = VB_TRY(encode_png(to_grey(std::move(page))));
  return data_url("image/png", png);
}

Result<std::string> render(const Session& session, std::uint32_t id, std::int32_t rot,
                           const std::optional<Crop>& crop, const std::optional<Adjust>& adj, std::uint32_t size) {
  Image image = VB_TRY(load_edited(session, id, adj));
  return jpeg_data_url(rotate_and_crop(std::move(image), rot, crop), std::clamp(size, min_box, max_box));
}

Result<std::string> ocr_source(const Session& session, std::uint32_t id, std::int32_t rot,
                               const std::optional<Crop>& crop, const std::optional<Adjust>& adj,
                               std::uint32_t max_dim) {
  const float dpi = session.page_dpi(id);
  Image image = VB_TRY(load_edited(session, id, adj));
  return ocr_png_data_url(std::move(image), rot, crop, dpi, max_dim);
}

void discard(Session& session) { session.discard_pages(); }

}  // namespace vb
