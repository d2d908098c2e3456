/*
 * Resamples and blurs images in two one-dimensional passes driven by tables of weights. A table is
 * built per axis from a filter, from area overlap or from a Gaussian, and `quantise` turns its
 * weights into integers. Scaling goes through `separable`, which picks the cheaper pass order,
 * while the blur always filters rows first with a pass of its own. The first pass stores 8-bit
 * samples again, so its result is rounded and clamped before the second reads it. `fit_size`
 * stands apart and only computes dimensions.
 */
#include "imaging/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

#include "core/saturate.hpp"
#include "imaging/vectorised.hpp"

namespace vb {
namespace {

// Weights are applied in 16-bit fixed point with 32-bit sums: even the
// negative lobes of Lanczos3 keep |sum| far below 2^31 / (255 * 65536).
constexpr int weight_bits = 16;
constexpr std::int32_t weight_one = 1 << weight_bits;
// Half a unit; sums start from it so that the final shift rounds instead of cutting off. Samples
// 10 and 13 at half weight each give 32768 * (10 + 13 + 1) = 786432, and shifted by 16 that is 12,
// where the true mean is 11.5.
constexpr std::int32_t rounding = 1 << (weight_bits - 1);

// The source span and weights of every output position along one axis,
// stored densely (max_count weights per position) so a pass reads them in order.
struct Taps {
  // Position `o` reads `count[o]` source pixels from `start[o]` on, with weights beginning at
  // `weights[o * max_count]`. The rest of its slot stays zero and is not read.
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> count;
  std::vector<std::int32_t> weights;
  std::uint32_t max_count = 0;
  // Set when the axis keeps its length, which lets the pass be skipped. `gauss_taps` must leave it
  // false, because a blur keeps the size and still has to filter.
  bool identity = false;
};

// Turns one position's real weights into fixed point that sums to exactly one,
// so a flat image stays flat; the rounding remainder goes to the largest weight.
void quantise(std::vector<double>& real, std::int32_t* out) {
  double sum = std::accumulate(real.begin(), real.end(), 0.0);
  // With no usable sum the division below would give garbage, so the middle source pixel takes the
  // full weight. `real` must hold at least one entry; the span builders ensure this by making
  // every span at least one pixel long.
  if (sum == 0.0 || !std::isfinite(sum)) {
    std::fill(real.begin(), real.end(), 0.0);
    real[real.size() / 2] = 1.0;
    sum = 1.0;
  }
  std::int32_t total = 0;
  std::size_t largest = 0;
  for (std::size_t k = 0; k < real.size(); ++k) {
    out[k] = static_cast<std::int32_t>(std::lround(real[k] / sum * weight_one));
    total += out[k];
    // The strict comparison keeps the first of equally large weights.
    if (std::abs(real[k]) > std::abs(real[largest])) largest = k;
  }
  // Three equal weights each become 21845, which adds up to 65535; the missing 1 goes to the
  // first, making it 21846.
  out[largest] += weight_one - total;
}

// Builds taps from a function giving, for an output position, the source span
// [first, last) and the real weight of each source index in it.
template <class Span, class Weight>
Taps build_taps(std::uint32_t out_size, std::uint32_t span_bound, Span span, Weight weight) {
  Taps taps;
  taps.start.resize(out_size);
  taps.count.resize(out_size);
  // This is the slot size, not the longest span found, and it has to match the stride used to
  // write and read `weights`.
  taps.max_count = span_bound;
  taps.weights.assign(static_cast<std::size_t>(out_size) * span_bound, 0);
  std::vector<double> real;
  for (std::uint32_t o = 0; o < out_size; ++o) {
    auto [first, last] = span(o);
    // Keeps a span inside its slot; a longer one would write into the next position's weights.
    last = std::min(last, first + span_bound);
    real.clear();
    for (std::int64_t i = first; i < last; ++i) real.push_back(weight(o, i));
    taps.start[o] = static_cast<std::uint32_t>(first);
    taps.count[o] = static_cast<std::uint32_t>(last - first);
    quantise(real, &taps.weights[static_cast<std::size_t>(o) * span_bound]);
  }
  return taps;
}

double sinc(double x) {
  // The limit at zero, where the formula below would divide 0 by 0.
  if (x == 0.0) return 1.0;
  const double a = x * std::numbers::pi;
  return std::sin(a) / a;
}

// Symmetric around zero. The cut-offs 1 and 3 must agree with `filter_support`, or spans would
// miss pixels that have weight.
double filter_value(ResizeFilter filter, double x) {
  x = std::abs(x);
  switch (filter) {
    case ResizeFilter::triangle: return x < 1.0 ? 1.0 - x : 0.0;
    case ResizeFilter::lanczos3: return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
  }
  return 0.0;
}

double filter_support(ResizeFilter filter) { return filter == ResizeFilter::triangle ? 1.0 : 3.0; }

// Shrinking 400 pixels to 100 with the triangle gives scale 4 and support 4. Output 0 is centred
// at 2.0 and reads source pixels 0 to 5; pixel 0 lies 1.5 from the centre, so its weight is 1 -
// 1.5 / 4 = 0.625 before normalising.
Taps filter_taps(std::uint32_t in_size, std::uint32_t out_size, ResizeFilter filter) {
  const double scale = static_cast<double>(in_size) / out_size;
  // Stays at 1 when enlarging, so the filter keeps its natural width in source pixels and
  // interpolates between neighbours.
  const double widen = std::max(scale, 1.0);
  const double support = filter_support(filter) * widen;
  // Rounding both ends of a span outwards adds less than two pixels to twice the support, so this
  // bound holds every span.
  const auto bound = static_cast<std::uint32_t>(std::ceil(support) * 2 + 2);
  auto span = [&](std::uint32_t o) {
    const double centre = (o + 0.5) * scale;
    // Spans are cut off at the image edge. The weight lost there is made up when `quantise`
    // divides by the sum of what remains.
    const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(centre - support)));
    const auto last = std::min<std::int64_t>(in_size, static_cast<std::int64_t>(std::ceil(centre + support)));
    return std::pair{first, std::max(last, first + 1)};
  };
  auto weight = [&](std::uint32_t o, std::int64_t i) {
    // Pixel centres lie at half positions. Without the 0.5 here and in the next line the result
    // would shift against the source.
    const double centre = (o + 0.5) * scale;
    return filter_value(filter, (static_cast<double>(i) + 0.5 - centre) / widen);
  };
  Taps taps = build_taps(out_size, bound, span, weight);
  // Nothing is lost by skipping here: at scale 1 source centres lie whole pixels away from the
  // output centre, where both filters are zero except at distance 0.
  taps.identity = in_size == out_size;
  return taps;
}

// Going from 5 pixels to 2 gives scale 2.5. Output 0 covers 0 to 2.5 and weighs pixels 0, 1 and 2
// by 1, 1 and 0.5, which normalise to 0.4, 0.4 and 0.2; output 1 starts at pixel 2 with the other
// half.
Taps area_taps(std::uint32_t in_size, std::uint32_t out_size) {
  const double scale = static_cast<double>(in_size) / out_size;
  const auto bound = static_cast<std::uint32_t>(std::ceil(scale)) + 2;
  auto span = [&](std::uint32_t o) {
    const double lo = o * scale;
    const double hi = (o + 1) * scale;
    const auto first = static_cast<std::int64_t>(std::floor(lo));
    const auto last = std::min<std::int64_t>(in_size, static_cast<std::int64_t>(std::ceil(hi)));
    return std::pair{first, std::max(last, first + 1)};
  };
  auto weight = [&](std::uint32_t o, std::int64_t i) {
    const double lo = o * scale;
    const double hi = (o + 1) * scale;
    const double covered = std::min(static_cast<double>(i + 1), hi) - std::max(static_cast<double>(i), lo);
    // A pixel at the end of a span may not overlap the area at all after rounding; it must then
    // count as zero, not negative.
    return std::max(covered, 0.0);
  };
  Taps taps = build_taps(out_size, bound, span, weight);
  taps.identity = in_size == out_size;
  return taps;
}

// Gaussian taps; positions beyond the edge fold onto the edge pixel, which
// keeps every span contiguous.
Taps gauss_taps(std::uint32_t size, double sigma, std::uint32_t* radius_out) {
  // Beyond the image size a wider radius only adds more weight to the edges.
  const auto radius = static_cast<std::int64_t>(std::clamp(std::ceil(3.0 * sigma), 1.0, double(size)));
  // The uniform horizontal pass needs the radius to tell interior from edge pixels.
  if (radius_out != nullptr) *radius_out = static_cast<std::uint32_t>(radius);
  // No span can be longer than the image, so small images need smaller slots than the full kernel.
  const auto bound = static_cast<std::uint32_t>(std::min<std::int64_t>(2 * radius + 1, size));
  Taps taps;
  taps.start.resize(size);
  taps.count.resize(size);
  taps.max_count = bound;
  taps.weights.assign(static_cast<std::size_t>(size) * bound, 0);
  std::vector<double> real;
  for (std::uint32_t o = 0; o < size; ++o) {
    const std::int64_t first = std::max<std::int64_t>(0, o - radius);
    const std::int64_t last = std::min<std::int64_t>(size, o + radius + 1);
    real.assign(static_cast<std::size_t>(last - first), 0.0);
    // Walks the whole kernel even near an edge and adds up what lands on the same pixel. With
    // radius 2 at position 0, offsets -2, -1 and 0 all add to pixel 0, and the span is pixels 0 to
    // 2. The Gaussian's constant factor is left out because `quantise` normalises.
    for (std::int64_t d = -radius; d <= radius; ++d) {
      const std::int64_t i = std::clamp<std::int64_t>(o + d, 0, size - 1);
      real[static_cast<std::size_t>(i - first)] += std::exp(-(static_cast<double>(d * d)) / (2.0 * sigma * sigma));
    }
    taps.start[o] = static_cast<std::uint32_t>(first);
    taps.count[o] = static_cast<std::uint32_t>(last - first);
    quantise(real, &taps.weights[static_cast<std::size_t>(o) * bound]);
  }
  return taps;
}

// Expects a sum that already includes `rounding`. The clamp matters for Lanczos3, whose negative
// weights can push results below 0 or above 255 next to sharp edges.
inline std::uint8_t clamp_sample(std::int32_t acc) {
  return static_cast<std::uint8_t>(std::clamp(acc >> weight_bits, 0, 255));
}

Image blank(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  Image out;
  out.width = width;
  out.height = height;
  out.format = format;
  // The numeric value of the format serves as its number of bytes per pixel.
  out.pixels.resize(static_cast<std::size_t>(width) * height * static_cast<unsigned>(format));
  return out;
}

// Computes one output pixel of one row with its own span. The blur uses it near the left and right
// edges, where the folded kernel differs from pixel to pixel.
template <unsigned Channels>
[[gnu::always_inline]] inline void filter_pixel(const std::uint8_t* src, std::uint8_t* dst, const Taps& taps, std::uint32_t o) {
  const std::int32_t* w = &taps.weights[static_cast<std::size_t>(o) * taps.max_count];
  const std::uint8_t* s = src + static_cast<std::size_t>(taps.start[o]) * Channels;
  std::int32_t acc[Channels];
  for (unsigned c = 0; c < Channels; ++c) acc[c] = rounding;
  const std::uint32_t n = taps.count[o];
  for (std::uint32_t k = 0; k < n; ++k) {
    for (unsigned c = 0; c < Channels; ++c) acc[c] += w[k] * s[k * Channels + c];
  }
  for (unsigned c = 0; c < Channels; ++c) dst[static_cast<std::size_t>(o) * Channels + c] = clamp_sample(acc[c]);
}

// Rows are filtered a block at a time from a transposed copy of the block:
// each tap is then one multiply-add over the block's rows and channels, which
// the compiler vectorises, where a pixel at a time cannot be (every output
// pixel has its own span). The sums are the same integers in the same order.
constexpr std::uint32_t block_rows = 8;
using Lanes = std::int32_t __attribute__((vector_size(block_rows * sizeof(std::int32_t))));

// Each source column takes `lanes` consecutive entries in `block`: eight rows, each with its
// channels side by side. Moving one source pixel to the right is therefore a step of `lanes`, and
// one weight applies to the whole group.
template <unsigned Channels>
[[gnu::always_inline]] inline void horizontal_pass(const Image& in, Image& out, const Taps& taps) {
  constexpr std::size_t lanes = std::size_t{block_rows} * Channels;
  // Held as 32-bit samples: widening bytes inside the loop costs more than it saves.
  std::vector<std::int32_t> block(static_cast<std::size_t>(in.width) * lanes);
  for (std::uint32_t y0 = 0; y0 < in.height; y0 += block_rows) {
    const std::uint32_t rows = std::min(block_rows, in.height - y0);
    // A short last block repeats its last row; those lanes are never stored.
    const std::uint8_t* src[block_rows];
    std::uint8_t* dst[block_rows];
    for (std::uint32_t r = 0; r < block_rows; ++r) {
      // With a height of 10 the second block has two real rows, 8 and 9, and lanes 2 to 7 read row
      // 9 again. This keeps the vector width constant without reading past the image.
      src[r] = in.row(y0 + std::min(r, rows - 1));
      dst[r] = out.row(y0 + std::min(r, rows - 1));
    }
    std::int32_t* lane = block.data();
    for (std::size_t x = 0; x < in.width * std::size_t{Channels}; x += Channels) {
      for (std::uint32_t r = 0; r < block_rows; ++r) {
        for (unsigned c = 0; c < Channels; ++c) *lane++ = src[r][x + c];
      }
    }
    for (std::uint32_t o = 0; o < out.width; ++o) {
      const std::int32_t* w = &taps.weights[static_cast<std::size_t>(o) * taps.max_count];
      const std::int32_t* s = block.data() + static_cast<std::size_t>(taps.start[o]) * lanes;
      Lanes acc[Channels];
      for (unsigned v = 0; v < Channels; ++v) acc[v] = Lanes{} + rounding;
      const std::uint32_t n = taps.count[o];
      for (std::uint32_t k = 0; k < n; ++k, s += lanes) {
        const std::int32_t wk = w[k];
        // `v` counts vectors of eight lanes, not colour channels. In RGB the second vector begins
        // with lane 8, which is row 2, channel 2; the order is only undone when `sums` is read
        // back.
        for (unsigned v = 0; v < Channels; ++v) {
          Lanes samples;
          // Copied because the buffer of 32-bit integers need not have the alignment a vector load
          // through a pointer would assume.
          std::memcpy(&samples, s + v * block_rows, sizeof samples);
          acc[v] += wk * samples;
        }
      }
      std::int32_t sums[lanes];
      for (unsigned v = 0; v < Channels; ++v) {
        Lanes q = acc[v] >> weight_bits;
        // The comparison and choice work lane by lane, doing for vectors what `clamp_sample` does
        // for one value.
        q = q < 0 ? 0 : q;
        q = q > 255 ? 255 : q;
        std::memcpy(sums + v * block_rows, &q, sizeof q);
      }
      const std::size_t at = static_cast<std::size_t>(o) * Channels;
      // Runs to `rows`, not `block_rows`, which leaves out the repeated lanes of a short block.
      for (std::uint32_t r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < Channels; ++c) dst[r][at + c] = static_cast<std::uint8_t>(sums[r * Channels + c]);
      }
    }
  }
}

// A kernel that is the same for every pixel away from the edges (the blur):
// the interior is summed tap by tap over whole rows, which vectorises like
// the vertical pass; only the edge pixels take the general path.
template <unsigned Channels>
[[gnu::always_inline]] inline void horizontal_uniform_pass(const Image& in, Image& out, const Taps& taps,
                                                           std::uint32_t radius) {
  // Needs input and output of equal width and a table from `gauss_taps` built with this same
  // radius.
  const std::uint32_t width = in.width;
  // In so narrow an image every kernel touches an edge, so there is no interior and each pixel
  // needs its own weights.
  if (width <= 2 * radius) return horizontal_pass<Channels>(in, out, taps);
  const std::uint32_t taps_count = 2 * radius + 1;
  // Position `radius` is the first whose kernel fits without folding, so its weights hold for the
  // whole interior.
  const std::int32_t* kernel = &taps.weights[static_cast<std::size_t>(radius) * taps.max_count];
  std::vector<std::int32_t> acc(static_cast<std::size_t>(width - 2 * radius) * Channels);
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* src = in.row(y);
    std::uint8_t* dst = out.row(y);
    std::fill(acc.begin(), acc.end(), rounding);
    std::int32_t* a = acc.data();
    const std::size_t count = acc.size();
    for (std::uint32_t k = 0; k < taps_count; ++k) {
      const std::uint8_t* s = src + static_cast<std::size_t>(k) * Channels;
      const std::int32_t wk = kernel[k];
      // Entry `i` belongs to the output sample `radius` pixels further right. With width 10 and
      // radius 2 the interior is pixels 2 to 7, and pixel 2 sums source pixels 0 to 4 as `k`
      // advances.
      for (std::size_t i = 0; i < count; ++i) a[i] += wk * s[i];
    }
    std::uint8_t* interior = dst + static_cast<std::size_t>(radius) * Channels;
    for (std::size_t i = 0; i < count; ++i) interior[i] = clamp_sample(a[i]);
    // Handles the left and right edge pixels in pairs; the width check above keeps the two sides
    // from meeting.
    for (std::uint32_t o = 0; o < radius; ++o) {
      filter_pixel<Channels>(src, dst, taps, o);
      filter_pixel<Channels>(src, dst, taps, width - 1 - o);
    }
  }
}

VB_VECTORISED void horizontal_grey(const Image& in, Image& out, const Taps& taps) {
  horizontal_pass<1>(in, out, taps);
}
VB_VECTORISED void horizontal_rgb(const Image& in, Image& out, const Taps& taps) {
  horizontal_pass<3>(in, out, taps);
}
VB_VECTORISED void horizontal_uniform_grey(const Image& in, Image& out, const Taps& taps, std::uint32_t radius) {
  horizontal_uniform_pass<1>(in, out, taps, radius);
}
VB_VECTORISED void horizontal_uniform_rgb(const Image& in, Image& out, const Taps& taps, std::uint32_t radius) {
  horizontal_uniform_pass<3>(in, out, taps, radius);
}

// Adds whole source rows into one row of sums, which reads memory in order. Channels need no
// separate handling because a byte is only combined with bytes at the same offset in other rows.
// Input and output must therefore share width and format.
VB_VECTORISED void vertical_pass(const Image& in, Image& out, const Taps& taps) {
  const std::size_t stride = in.stride();
  std::vector<std::int32_t> acc(stride);
  for (std::uint32_t o = 0; o < out.height; ++o) {
    std::fill(acc.begin(), acc.end(), rounding);
    const std::int32_t* w = &taps.weights[static_cast<std::size_t>(o) * taps.max_count];
    for (std::uint32_t k = 0; k < taps.count[o]; ++k) {
      const std::uint8_t* src = in.row(taps.start[o] + k);
      const std::int32_t wk = w[k];
      std::int32_t* a = acc.data();
      for (std::size_t x = 0; x < stride; ++x) a[x] += wk * src[x];
    }
    std::uint8_t* dst = out.row(o);
    for (std::size_t x = 0; x < stride; ++x) dst[x] = clamp_sample(acc[x]);
  }
}

Image run_horizontal(const Image& in, const Taps& taps, std::uint32_t width) {
  if (taps.identity) return in;
  Image out = blank(width, in.height, in.format);
  // Anything other than `grey8` is filtered as three channels.
  if (in.format == PixelFormat::grey8) horizontal_grey(in, out, taps);
  else horizontal_rgb(in, out, taps);
  return out;
}

Image run_vertical(const Image& in, const Taps& taps, std::uint32_t height) {
  if (taps.identity) return in;
  Image out = blank(in.width, height, in.format);
  vertical_pass(in, out, taps);
  return out;
}

double mean_taps(const Taps& taps) {
  // A skipped pass costs nothing, so it counts as zero weights in the comparison of pass orders.
  if (taps.identity || taps.count.empty()) return 0.0;
  return static_cast<double>(std::accumulate(taps.count.begin(), taps.count.end(), std::uint64_t{0})) /
         static_cast<double>(taps.count.size());
}

// Runs both passes in the order that touches fewer samples.
Image separable(const Image& image, std::uint32_t width, std::uint32_t height, const Taps& across, const Taps& down) {
  // Shrinking 1000 x 1000 to 100 x 500 by area needs 10 weights across and 2 down. Rows first
  // costs 1,000,000 + 100,000 multiplications per channel, columns first 1,000,000 + 500,000, so
  // rows go first. A tie also goes to rows.
  const double tx = mean_taps(across);
  const double ty = mean_taps(down);
  const double rows_first = double(image.height) * width * tx + double(width) * height * ty;
  const double columns_first = double(image.width) * height * ty + double(width) * height * tx;
  if (rows_first <= columns_first) return run_vertical(run_horizontal(image, across, width), down, height);
  return run_horizontal(run_vertical(image, down, height), across, width);
}

Image white(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  Image out = blank(width, height, format);
  std::fill(out.pixels.begin(), out.pixels.end(), std::uint8_t{255});
  return out;
}

}  // namespace

Image resize(const Image& image, std::uint32_t width, std::uint32_t height, ResizeFilter filter) {
  // Must come before the tables are built, since they divide by the output size and need at least
  // one source pixel.
  if (image.empty() || width == 0 || height == 0) return white(width, height, image.format);
  return separable(image, width, height, filter_taps(image.width, width, filter),
                   filter_taps(image.height, height, filter));
}

Image thumbnail(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (image.empty() || width == 0 || height == 0) return white(width, height, image.format);
  return separable(image, width, height, area_taps(image.width, width), area_taps(image.height, height));
}

Image gaussian_blur(const Image& image, float sigma) {
  // Written as a negation so that a NaN sigma also returns the copy.
  if (image.empty() || !(sigma > 0.0f)) return image;
  std::uint32_t radius = 0;
  const Taps across = gauss_taps(image.width, sigma, &radius);
  const Taps down = gauss_taps(image.height, sigma, nullptr);
  Image rows = blank(image.width, image.height, image.format);
  if (image.format == PixelFormat::grey8) horizontal_uniform_grey(image, rows, across, radius);
  else horizontal_uniform_rgb(image, rows, across, radius);
  return run_vertical(rows, down, image.height);
}

}  // namespace vb

namespace vb {

// A 1000 x 500 page in a 200 box has factor 0.2 and becomes 200 x 100. At 3000 x 2 in a 100 box
// the short side would round to 0 and is raised to 1. A size with a zero side comes back
// unchanged, which avoids dividing by zero.
ImageSize fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t edge) {
  if (width == 0 || height == 0) return {width, height};
  const double factor = std::min(double(edge) / width, double(edge) / height);
  const auto side = [&](std::uint32_t length) {
    return std::max<std::uint32_t>(1, round_saturate<std::uint32_t>(length * factor));
  };
  return {side(width), side(height)};
}

}  // namespace vb
