#pragma once
// Reading and writing page image files in memory. The libraries' error
// handlers are captured: a broken file gives an error text, never an exit.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "imaging/image.hpp"

namespace vb {

// JPEG or PNG, told apart by the file's signature. 16-bit samples become 8-bit,
// alpha is dropped without compositing, palettes are expanded; grey files give
// grey images, everything else RGB. Images beyond max_image_pixels are refused
// before their raster is allocated.
Result<Image> decode_image(std::string_view bytes);
Result<Image> decode_jpeg(std::string_view bytes);
Result<Image> decode_png(std::string_view bytes);

// Baseline JPEG with the standard tables scaled to quality (clamped to
// 10..100). Grey images give one component; RGB images three, 4:2:0 unless
// chroma444 asks for full chroma (every component sampled 1x1). The JFIF
// density is dpi rounded, limited to 1..65535. A side of 65536 or more fails
// with "number too large to fit in target type".
Result<std::string> encode_jpeg(const Image& image, std::uint8_t quality, bool chroma444, float dpi);

// Compression effort of PNG files; both decode to the same pixels.
enum class PngEffort { fast, standard };

// PNG of depth 8: colour type 0 for grey images, 2 for RGB images.
Result<std::string> encode_png(const Image& image, PngEffort effort = PngEffort::fast);

}  // namespace vb
