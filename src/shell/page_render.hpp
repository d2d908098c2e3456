#pragma once
// Page images for the viewer (colour JPEG) and the OCR engine (grey PNG),
// made from a stored page with the viewer's edits and handed out as data URLs.
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "imaging/image.hpp"
#include "imaging/page_edit.hpp"
#include "imaging/rotate_and_crop.hpp"
#include "shell/session.hpp"

namespace vb {

// "data:image/jpeg;base64,..." of the image fitted into a box_edge square
// (enlarged when smaller), area-averaged, as a baseline 4:4:4 RGB JPEG at 75.
Result<std::string> jpeg_data_url(const Image& image, std::uint32_t box_edge);

// "data:image/png;base64,..." of the edited image brought to at most 300 dpi
// (Lanczos3), made grey and softened (sigma dpi / 240) from 150 dpi up, fitted
// into max(max_dim, 64) when larger (triangle), as an 8-bit grey PNG.
Result<std::string> ocr_png_data_url(const Image& image, std::int32_t rot, const std::optional<Crop>& crop,
                                     float dpi, std::uint32_t max_dim);
Result<std::string> ocr_png_data_url(Image&& image, std::int32_t rot, const std::optional<Crop>& crop, float dpi,
                                     std::uint32_t max_dim);

// The command `render`: the stored page decoded, brightness and contrast
// applied, turned and cropped, fitted into size (limited to 64..4000).
Result<std::string> render(const Session& session, std::uint32_t id, const PageEdit& edit, std::uint32_t size);

// The command `ocr_source`: as render, then made ready for text recognition.
Result<std::string> ocr_source(const Session& session, std::uint32_t id, const PageEdit& edit, std::uint32_t max_dim);

// The command `discard`: every stored page is thrown away.
void discard(Session& session);

}  // namespace vb
