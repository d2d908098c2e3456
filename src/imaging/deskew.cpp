#include "imaging/deskew.hpp"

#include <cmath>

#include "core/saturate.hpp"
#include "imaging/convert.hpp"
#include "imaging/threshold.hpp"
#include "imaging/tone_statistics.hpp"

namespace vb {

namespace {
constexpr std::uint32_t statistics_edge = 1200;
constexpr std::size_t min_dark_points = 100;
constexpr int angle_steps = 50;  // tenths of a degree either side of 0
constexpr float degrees_to_radians = 0.017453292f;
constexpr float min_correction = 0.2f;

// Sum of squared projection bins of the points onto the axis turned by `theta`.
std::uint64_t projection_score(const std::vector<DarkPoint>& points, float theta, float offset,
                               std::vector<std::uint32_t>& bins) {
  const float sine = std::sin(theta);
  const float cosine = std::cos(theta);
  std::fill(bins.begin(), bins.end(), 0);
  const std::size_t last = bins.size() - 1;
  for (const auto& p : points) {
    const float position = p.y * cosine - p.x * sine + offset;
    const auto index = position > 0.0f ? static_cast<std::size_t>(position) : 0;
    ++bins[std::min(index, last)];
  }
  std::uint64_t score = 0;
  for (const auto count : bins) score += std::uint64_t{count} * count;
  return score;
}
}  // namespace

std::vector<DarkPoint> dark_point_list(const Image& grey, std::uint8_t threshold) {
  std::vector<DarkPoint> points;
  for (std::uint32_t y = 0; y < grey.height; ++y) {
    const std::uint8_t* row = grey.row(y);
    for (std::uint32_t x = 0; x < grey.width; ++x) {
      if (row[x] < threshold) points.push_back({static_cast<float>(x), static_cast<float>(y)});
    }
  }
  return points;
}

float estimate_skew(const Image& page) {
  if (page.empty()) return 0.0f;
  const Image copy = to_grey(fitted_copy(page, statistics_edge));
  const auto points = dark_point_list(copy, otsu_threshold(copy));
  if (points.size() < min_dark_points) return 0.0f;
  const std::uint64_t w = copy.width, h = copy.height;
  const auto diagonal = saturate_cast<std::uint32_t>(std::sqrt(static_cast<float>(w * w + h * h)));
  std::vector<std::uint32_t> bins(2 * std::size_t{diagonal} + 2);
  const float offset = static_cast<float>(diagonal);
  float skew = 0.0f;
  std::uint64_t best = 0;
  for (int step = -angle_steps; step <= angle_steps; ++step) {
    const float angle = static_cast<float>(step) / 10.0f;
    const std::uint64_t score = projection_score(points, angle * degrees_to_radians, offset, bins);
    if (score > best) {
      best = score;
      skew = angle;
    }
  }
  return skew;
}

Image deskew_page(Image page) {
  const float skew = estimate_skew(page);
  if (std::fabs(skew) < min_correction) return page;
  const float theta = skew * -degrees_to_radians;
  Image turned;
  turned.width = page.width;
  turned.height = page.height;
  turned.format = page.format;
  turned.pixels.resize(page.pixels.size());
  rotate_bilinear(page.pixels, page.channels(), page.width, page.height, std::sin(theta), std::cos(theta),
                  static_cast<float>(page.width) * 0.5f, static_cast<float>(page.height) * 0.5f, turned.pixels);
  return turned;
}

void rotate_bilinear(std::span<const std::uint8_t> source, unsigned channels, std::uint32_t width,
                     std::uint32_t height, float sine, float cosine, float cx, float cy,
                     std::span<std::uint8_t> target) {
  const std::size_t stride = std::size_t{width} * channels;
  const auto sample = [&](std::int64_t column, std::int64_t row, unsigned channel) -> float {
    if (column < 0 || column >= width || row < 0 || row >= height) return 255.0f;
    return source[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column) * channels + channel];
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    const float dy = static_cast<float>(y) - cy;
    std::uint8_t* out = target.data() + y * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const float dx = static_cast<float>(x) - cx;
      const float sx = cosine * dx + sine * dy + cx;
      const float sy = cosine * dy - sine * dx + cy;
      const float u = std::floor(sx), v = std::floor(sy);
      const float fx = sx - u, fy = sy - v;
      const auto column = static_cast<std::int64_t>(u), row = static_cast<std::int64_t>(v);
      for (unsigned c = 0; c < channels; ++c) {
        const float p00 = sample(column, row, c), p10 = sample(column + 1, row, c);
        const float p01 = sample(column, row + 1, c), p11 = sample(column + 1, row + 1, c);
        const float value = (p11 * fx + p01 * (1.0f - fx)) * fy + (p10 * fx + p00 * (1.0f - fx)) * (1.0f - fy);
        out[std::size_t{x} * channels + c] = round_saturate<std::uint8_t>(value);
      }
    }
  }
}

}  // namespace vb
