/*
 * Lifts off-white paper to white. paper_white_levels gathers its statistics on a small RGB copy:
 * it sorts the pixels by luma, keeps the brightest 40 percent and takes a white point per channel
 * from them. The resulting tables are then applied to the full-size image, a single weighted one
 * for a grey page and three for RGB.
 */
#include <algorithm>

#include "core/saturate.hpp"
#include "imaging/convert.hpp"
#include "imaging/tone.hpp"
#include "imaging/tone_statistics.hpp"

namespace vb {

namespace {
constexpr std::uint32_t statistics_edge = 600;
// A page whose 60th-percentile luma is darker than this shows no paper to lift.
constexpr std::uint32_t min_paper_luma = 150;
constexpr int white_point_margin = 16;
constexpr int min_white_point = 128;

// Ascending by luma and stable, so equal lumas keep pixel order.
std::vector<LumaPixel> sorted_by_luma(const std::vector<LumaPixel>& pixels) {
  // Counting sort: after the running sum, start[v] is the first output slot for luma v. Lumas 5,
  // 3, 5 give start[3] = 0 and start[5] = 1. Luma never exceeds 255, so the shifted index needs
  // 257 entries.
  std::array<std::size_t, 257> start{};
  for (const auto& p : pixels) ++start[p.luma + 1];
  for (unsigned v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  std::vector<LumaPixel> sorted(pixels.size());
  for (const auto& p : pixels) sorted[start[p.luma]++] = p;
  return sorted;
}

LookupTable white_point_table(float white) {
  LookupTable table{};
  for (int i = 0; i < 256; ++i) {
    // `white` must be positive. With 200, sample 100 maps to 127.5 and rounds to 128, and samples
    // from 200 up become 255.
    table[i] = round_saturate<std::uint8_t>(std::min(static_cast<float>(i * 255) / white, 255.0f));
  }
  return table;
}
}  // namespace

std::vector<LumaPixel> luma_pixel_list(std::span<const std::uint8_t> rgb) {
  std::vector<LumaPixel> pixels;
  pixels.reserve(rgb.size() / 3);
  for (std::size_t i = 0; i + 3 <= rgb.size(); i += 3) {
    const std::uint8_t r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    pixels.push_back({(299u * r + 587u * g + 114u * b) / 1000u, r, g, b});
  }
  return pixels;
}

float median_threshold(std::span<const LumaPixel> pixels, unsigned channel) {
  std::array<std::uint64_t, 256> histogram{};
  for (const auto& p : pixels) ++histogram[channel == 0 ? p.r : channel == 1 ? p.g : p.b];
  const std::uint64_t index = pixels.size() / 2;
  std::uint64_t seen = 0;
  int m = 0;
  for (; m < 256; ++m) {
    seen += histogram[m];
    // With at least one pixel the loop always stops here, leaving m at the median. A median of 240
    // yields 224, and 130 is held at 128.
    if (seen > index) break;
  }
  return static_cast<float>(std::max(m - white_point_margin, min_white_point));
}

std::array<LookupTable, 3> white_point_tables(float white_r, float white_g, float white_b) {
  return {white_point_table(white_r), white_point_table(white_g), white_point_table(white_b)};
}

Image paper_white_levels(Image image) {
  if (image.empty()) return image;
  const Image copy = to_rgb(fitted_copy(image, statistics_edge));
  const auto sorted = sorted_by_luma(luma_pixel_list(copy.pixels));
  const std::size_t n = sorted.size();
  const std::size_t k = 6 * n / 10;
  // n equals k only when there are no pixels, and testing that first protects the access to
  // sorted[k]. Ten pixels give k = 6 and leave the four brightest.
  if (n == k || sorted[k].luma < min_paper_luma) return image;
  const std::span<const LumaPixel> brightest = std::span(sorted).subspan(k);
  const float white_r = median_threshold(brightest, 0);
  const float white_g = median_threshold(brightest, 1);
  const float white_b = median_threshold(brightest, 2);
  if (image.format == PixelFormat::grey8) {
    // The weights sum to 1, so the lower bound matters only for float rounding.
    const float white = std::max(0.299f * white_r + 0.587f * white_g + 0.114f * white_b, 128.0f);
    return apply_lookup_table(std::move(image), white_point_table(white));
  }
  const auto tables = white_point_tables(white_r, white_g, white_b);
  std::uint8_t* data = image.pixels.data();
  const std::size_t size = image.pixels.size();
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    // Separate tables per channel also neutralise a paper tint.
    data[i] = tables[0][data[i]];
    data[i + 1] = tables[1][data[i + 1]];
    data[i + 2] = tables[2][data[i + 2]];
  }
  return image;
}

}  // namespace vb
