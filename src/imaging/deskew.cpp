#include "imaging/deskew.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/saturate.hpp"
#include "imaging/convert.hpp"
#include "imaging/sample_rounding.hpp"
#include "imaging/threshold.hpp"
#include "imaging/tone_statistics.hpp"
#include "imaging/vectorised.hpp"

namespace vb {

namespace {
constexpr std::uint32_t statistics_edge = 1200;
constexpr std::size_t min_dark_points = 100;
constexpr int angle_steps = 50;  // tenths of a degree either side of 0
constexpr float degrees_to_radians = 0.017453292f;
constexpr float min_correction = 0.2f;

constexpr std::size_t angle_count = 2 * angle_steps + 1;
// The angle loop runs over whole vectors of eight; the extra lanes repeat the
// last angle and are never counted.
constexpr std::size_t padded_angles = (angle_count + 7) / 8 * 8;

struct SearchAngles {
  std::array<float, padded_angles> degrees{}, sine{}, cosine{};
};

SearchAngles search_angles() {
  SearchAngles angles;
  for (std::size_t i = 0; i < padded_angles; ++i) {
    const int step = static_cast<int>(std::min(i, angle_count - 1)) - angle_steps;
    const float angle = static_cast<float>(step) / 10.0f;
    const float theta = angle * degrees_to_radians;
    angles.degrees[i] = angle;
    angles.sine[i] = std::sin(theta);
    angles.cosine[i] = std::cos(theta);
  }
  return angles;
}

// The projection bins of every angle at once, `bin_count` per angle: each
// point is binned for all angles in one go, so the counters it touches lie in
// different tables and the increments do not wait on each other, and the
// points are read once instead of once per angle. The bin position is the
// same single-precision expression per angle as binning one angle at a time.
VB_VECTORISED void project_all(const std::vector<DarkPoint>& points, const SearchAngles& angles, float offset,
                               std::size_t bin_count, std::uint32_t* bins) {
  const auto last = static_cast<std::int32_t>(bin_count - 1);
  alignas(32) std::int32_t index[padded_angles];
  for (const auto& p : points) {
    for (std::size_t a = 0; a < padded_angles; ++a) {
      const float position = p.y * angles.cosine[a] - p.x * angles.sine[a] + offset;
      // Positions stay far below 2^31, so a 32-bit truncation is exact.
      const std::int32_t whole = position > 0.0f ? static_cast<std::int32_t>(position) : 0;
      index[a] = std::min(whole, last);
    }
    for (std::size_t a = 0; a < angle_count; ++a) ++bins[a * bin_count + static_cast<std::size_t>(index[a])];
  }
}

std::uint64_t sum_of_squares(const std::uint32_t* bins, std::size_t count) {
  std::uint64_t score = 0;
  for (std::size_t i = 0; i < count; ++i) score += std::uint64_t{bins[i]} * bins[i];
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
  const std::size_t bin_count = 2 * std::size_t{diagonal} + 2;
  std::vector<std::uint32_t> bins(bin_count * angle_count);
  static const SearchAngles angles = search_angles();
  project_all(points, angles, static_cast<float>(diagonal), bin_count, bins.data());
  // Ascending angles and a strictly greater score: among equal scores the
  // most negative angle wins.
  float skew = 0.0f;
  std::uint64_t best = 0;
  for (std::size_t a = 0; a < angle_count; ++a) {
    const std::uint64_t score = sum_of_squares(&bins[a * bin_count], bin_count);
    if (score > best) {
      best = score;
      skew = angles.degrees[a];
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

namespace {

// Bilinear sample of one output pixel at (sx, sy), for `Channels` interleaved
// channels; `inside` says that all four neighbours lie in the raster, which
// holds for nearly every pixel and spares the bounds tests.
template <unsigned Channels, bool Inside>
void blend(const std::uint8_t* source, std::uint32_t width, std::uint32_t height, float sx, float sy,
           std::uint8_t* out) {
  const float u = std::floor(sx), v = std::floor(sy);
  const float fx = sx - u, fy = sy - v;
  const auto column = static_cast<std::int64_t>(u), row = static_cast<std::int64_t>(v);
  const std::size_t stride = std::size_t{width} * Channels;
  const auto sample = [&](std::int64_t c, std::int64_t r, unsigned channel) -> float {
    if (!Inside && (c < 0 || c >= width || r < 0 || r >= height)) return 255.0f;
    return source[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c) * Channels + channel];
  };
  for (unsigned c = 0; c < Channels; ++c) {
    const float p00 = sample(column, row, c), p10 = sample(column + 1, row, c);
    const float p01 = sample(column, row + 1, c), p11 = sample(column + 1, row + 1, c);
    const float value = (p11 * fx + p01 * (1.0f - fx)) * fy + (p10 * fx + p00 * (1.0f - fx)) * (1.0f - fy);
    out[c] = round_to_sample(value);
  }
}

#if defined(__SSE2__)
// Whether all four positions keep their four neighbours at columns below
// `width` and rows below `rows`; non-negative positions truncate to their floor.
inline bool all_inside(__m128 sx, __m128 sy, std::uint32_t width, float rows) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 last_x = _mm_set1_ps(static_cast<float>(width) - 1.0f);
  const __m128 last_y = _mm_set1_ps(rows - 1.0f);
  const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, zero), _mm_cmplt_ps(sx, last_x)),
                                   _mm_and_ps(_mm_cmpge_ps(sy, zero), _mm_cmplt_ps(sy, last_y)));
  return _mm_movemask_ps(inside) == 0xF;
}

// `round_to_sample` in four lanes, packed into the low four bytes. Halves go
// away from zero: the fraction left by truncation is exact.
inline std::uint32_t rounded_samples(__m128 value) {
  value = _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i whole = _mm_cvttps_epi32(value);
  const __m128 fraction = _mm_sub_ps(value, _mm_cvtepi32_ps(whole));
  const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded)));
}

// One RGB neighbour as float lanes R, G, B and a spare lane (the following
// byte, never stored).
inline __m128 rgb_lanes(const std::uint8_t* at) {
  std::int32_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
}

// Four RGB output pixels with the channels of one pixel in the lanes: each
// neighbour is a single load instead of one per channel. The operations per
// channel are those of `blend`. Every load takes one byte beyond the
// neighbour, so the row below the lower neighbours must exist as well: the
// last row is left to the per-pixel path.
bool blend_four_inside_rgb(const std::uint8_t* source, std::uint32_t width, std::uint32_t height, __m128 sx,
                           __m128 sy, std::uint8_t* out) {
  if (!all_inside(sx, sy, width, static_cast<float>(height) - 1.0f)) return false;
  const __m128i column = _mm_cvttps_epi32(sx), row = _mm_cvttps_epi32(sy);
  const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(column)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(row));
  const __m128 one = _mm_set1_ps(1.0f);
  alignas(16) float fxs[4], fys[4], gxs[4], gys[4];
  _mm_store_ps(fxs, fx);
  _mm_store_ps(fys, fy);
  _mm_store_ps(gxs, _mm_sub_ps(one, fx));
  _mm_store_ps(gys, _mm_sub_ps(one, fy));
  alignas(16) std::int32_t columns[4], rows[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(columns), column);
  _mm_store_si128(reinterpret_cast<__m128i*>(rows), row);
  const std::size_t stride = std::size_t{width} * 3;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* at = source + std::size_t(rows[i]) * stride + std::size_t(columns[i]) * 3;
    const __m128 p00 = rgb_lanes(at), p10 = rgb_lanes(at + 3);
    const __m128 p01 = rgb_lanes(at + stride), p11 = rgb_lanes(at + stride + 3);
    const __m128 wx = _mm_set1_ps(fxs[i]), gx = _mm_set1_ps(gxs[i]);
    const __m128 top = _mm_add_ps(_mm_mul_ps(p10, wx), _mm_mul_ps(p00, gx));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(p11, wx), _mm_mul_ps(p01, gx));
    const std::uint32_t samples = rounded_samples(
        _mm_add_ps(_mm_mul_ps(bottom, _mm_set1_ps(fys[i])), _mm_mul_ps(top, _mm_set1_ps(gys[i]))));
    std::uint8_t* pixel = out + i * 3;
    pixel[0] = static_cast<std::uint8_t>(samples);
    pixel[1] = static_cast<std::uint8_t>(samples >> 8);
    pixel[2] = static_cast<std::uint8_t>(samples >> 16);
  }
  return true;
}

// Four grey output pixels: the two neighbours side by side in a row are one
// 16-bit load, split into lanes afterwards; the blend is that of `blend`.
bool blend_four_inside_grey(const std::uint8_t* source, std::uint32_t width, std::uint32_t height, __m128 sx,
                            __m128 sy, std::uint8_t* out) {
  if (!all_inside(sx, sy, width, static_cast<float>(height))) return false;
  const __m128i column = _mm_cvttps_epi32(sx), row = _mm_cvttps_epi32(sy);
  const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(column)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(row));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
  alignas(16) std::int32_t columns[4], rows[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(columns), column);
  _mm_store_si128(reinterpret_cast<__m128i*>(rows), row);
  const std::size_t stride = width;
  std::uint16_t upper[4], lower[4];
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* at = source + std::size_t(rows[i]) * stride + std::size_t(columns[i]);
    std::memcpy(&upper[i], at, 2);
    std::memcpy(&lower[i], at + stride, 2);
  }
  const __m128i pairs_upper = _mm_set_epi32(upper[3], upper[2], upper[1], upper[0]);
  const __m128i pairs_lower = _mm_set_epi32(lower[3], lower[2], lower[1], lower[0]);
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128 p00 = _mm_cvtepi32_ps(_mm_and_si128(pairs_upper, low_byte));
  const __m128 p10 = _mm_cvtepi32_ps(_mm_srli_epi32(pairs_upper, 8));
  const __m128 p01 = _mm_cvtepi32_ps(_mm_and_si128(pairs_lower, low_byte));
  const __m128 p11 = _mm_cvtepi32_ps(_mm_srli_epi32(pairs_lower, 8));
  const __m128 top = _mm_add_ps(_mm_mul_ps(p10, fx), _mm_mul_ps(p00, gx));
  const __m128 bottom = _mm_add_ps(_mm_mul_ps(p11, fx), _mm_mul_ps(p01, gx));
  const std::uint32_t samples = rounded_samples(_mm_add_ps(_mm_mul_ps(bottom, fy), _mm_mul_ps(top, gy)));
  std::memcpy(out, &samples, sizeof samples);
  return true;
}

template <unsigned Channels>
bool blend_four(const std::uint8_t* source, std::uint32_t width, std::uint32_t height, __m128 sx, __m128 sy,
                std::uint8_t* out) {
  if constexpr (Channels == 3) {
    return blend_four_inside_rgb(source, width, height, sx, sy, out);
  } else {
    return blend_four_inside_grey(source, width, height, sx, sy, out);
  }
}
#endif

template <unsigned Channels>
void rotate_rows(const std::uint8_t* source, std::uint32_t width, std::uint32_t height, float sine, float cosine,
                 float cx, float cy, std::uint8_t* target) {
  // Positions from 0 up to W - 1 (H - 1) excluded keep all four neighbours inside.
  const float last_x = static_cast<float>(width) - 1.0f, last_y = static_cast<float>(height) - 1.0f;
#if defined(__SSE2__)
  const __m128 cos4 = _mm_set1_ps(cosine), sin4 = _mm_set1_ps(sine), cx4 = _mm_set1_ps(cx), cy4 = _mm_set1_ps(cy);
#endif
  for (std::uint32_t y = 0; y < height; ++y) {
    const float dy = static_cast<float>(y) - cy;
    std::uint8_t* out = target + std::size_t{y} * width * Channels;
    std::uint32_t x = 0;
#if defined(__SSE2__)
    const __m128 dy4 = _mm_set1_ps(dy);
    for (; x + 4 <= width; x += 4) {
      const __m128 xs = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(x)), _mm_set_epi32(3, 2, 1, 0)));
      const __m128 dx4 = _mm_sub_ps(xs, cx4);
      const __m128 sx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cos4, dx4), _mm_mul_ps(sin4, dy4)), cx4);
      const __m128 sy = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(cos4, dy4), _mm_mul_ps(sin4, dx4)), cy4);
      if (blend_four<Channels>(source, width, height, sx, sy, out + std::size_t{x} * Channels)) continue;
      alignas(16) float sxs[4], sys[4];
      _mm_store_ps(sxs, sx);
      _mm_store_ps(sys, sy);
      for (int i = 0; i < 4; ++i) {
        blend<Channels, false>(source, width, height, sxs[i], sys[i], out + std::size_t{x + i} * Channels);
      }
    }
#endif
    for (; x < width; ++x) {
      const float dx = static_cast<float>(x) - cx;
      const float sx = cosine * dx + sine * dy + cx;
      const float sy = cosine * dy - sine * dx + cy;
      std::uint8_t* pixel = out + std::size_t{x} * Channels;
      if (sx >= 0.0f && sx < last_x && sy >= 0.0f && sy < last_y) {
        blend<Channels, true>(source, width, height, sx, sy, pixel);
      } else {
        blend<Channels, false>(source, width, height, sx, sy, pixel);
      }
    }
  }
}

}  // namespace

void rotate_bilinear(std::span<const std::uint8_t> source, unsigned channels, std::uint32_t width, std::uint32_t height,
                     float sine, float cosine, float cx, float cy, std::span<std::uint8_t> target) {
  if (channels == 1) {
    rotate_rows<1>(source.data(), width, height, sine, cosine, cx, cy, target.data());
  } else {
    rotate_rows<3>(source.data(), width, height, sine, cosine, cx, cy, target.data());
  }
}

}  // namespace vb
