/*
 * Turns a page image into a data URL, either a colour JPEG for viewing or a grey PNG for text
 * recognition. The two commands that take a page id look up its file in the session, decode it,
 * apply the edit and pass the result to the matching encoder. The session's lock is held only for
 * the lookups, so decoding and encoding do not block other users of the store. A failed lookup,
 * decode or encode ends the chain and its error is the answer.
 */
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

Result<Image> load_stored(const Session& session, std::uint32_t id) {
  const std::filesystem::path file = VB_TRY(session.page_file(id));
  return load_page_image(PageSource(file));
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
  // The copy is needed because the other overload consumes its image; callers that can give theirs
  // up should move it in.
  return ocr_png_data_url(Image(image), rot, crop, dpi, max_dim);
}

Result<std::string> ocr_png_data_url(Image&& image, std::int32_t rot, const std::optional<Crop>& crop, float dpi,
                                     std::uint32_t max_dim) {
  Image page = rotate_and_crop(std::move(image), rot, crop);
  // A 600 dpi page gets factor 0.5, so 5000 pixels become 2500. The lower bound of 1 keeps a very
  // thin crop from losing a side.
  if (dpi > ocr_dpi) {
    const float factor = ocr_dpi / dpi;
    const auto side = [&](std::uint32_t length) {
      return std::max<std::uint32_t>(1, round_saturate<std::uint32_t>(static_cast<float>(length) * factor));
    };
    page = resize(page, side(page.width), side(page.height), ResizeFilter::lanczos3);
    // The blur below must use the new density: a reduced page gets sigma 300 / 240 = 1.25,
    // whatever its scan resolution was.
    dpi = ocr_dpi;
  }
  if (dpi >= 150.0f) page = gaussian_blur(to_grey(std::move(page)), dpi / 240.0f);
  const std::uint32_t edge = std::max(max_dim, min_box);
  if (std::max(page.width, page.height) > edge) {
    const ImageSize size = fit_size(page.width, page.height, edge);
    page = resize(page, size.width, size.height, ResizeFilter::triangle);
  }
  // Pages under 150 dpi skipped the blur and may still be in colour here, so the conversion is
  // repeated for all.
  const std::string png = VB_TRY(encode_png(to_grey(std::move(page))));
  return data_url("image/png", png);
}

Result<std::string> render(const Session& session, std::uint32_t id, const PageEdit& edit, std::uint32_t size) {
  Image image = VB_TRY(load_stored(session, id));
  return jpeg_data_url(apply_page_edit(std::move(image), edit), std::clamp(size, min_box, max_box));
}

Result<std::string> ocr_source(const Session& session, std::uint32_t id, const PageEdit& edit, std::uint32_t max_dim) {
  // An unknown id yields 300 here without an error; loading the page then reports it missing.
  const float dpi = session.page_dpi(id);
  Image image = VB_TRY(load_stored(session, id));
  // Edited here, so the turn and crop inside have nothing left to do.
  return ocr_png_data_url(apply_page_edit(std::move(image), edit), 0, std::nullopt, dpi, max_dim);
}

void discard(Session& session) { session.discard_pages(); }

}  // namespace vb
