#include "imaging/paper_crop.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/saturate.hpp"
#include "imaging/convert.hpp"
#include "imaging/tone_statistics.hpp"
#include "imaging/transform.hpp"

namespace vb {

namespace {
constexpr std::uint32_t statistics_edge = 800;
// A pixel is content when it differs from the background by more than this.
constexpr int content_difference = 40;
// Feeder backgrounds: the top and bottom rows count as background when they are
// this much darker than the border samples, and the page's light tones are not.
constexpr int feeder_contrast = 41;

struct Span {
  std::uint32_t first;
  std::uint32_t last;
};

struct Insets {
  std::uint32_t x;
  std::uint32_t y;
};

std::uint8_t row_median(const Image& grey, std::uint32_t y, Insets inset) {
  Histogram histogram{};
  const std::uint8_t* row = grey.row(y);
  for (std::uint32_t x = inset.x; x < grey.width - inset.x; ++x) ++histogram[row[x]];
  return median(histogram);
}

std::uint8_t border_median(const Image& grey, Insets inset) {
  Histogram histogram{};
  const std::uint32_t w = grey.width, h = grey.height;
  for (std::uint32_t x = inset.x; x < w - inset.x; ++x) {
    ++histogram[grey.row(inset.y)[x]];
    ++histogram[grey.row(h - 1 - inset.y)[x]];
  }
  for (std::uint32_t y = inset.y; y < h - inset.y; ++y) {
    ++histogram[grey.row(y)[inset.x]];
    ++histogram[grey.row(y)[w - 1 - inset.x]];
  }
  return median(histogram);
}

// First and last rows with content in more than 1 % of the copy's width, and
// the same for columns over its height; none when either set is empty.
struct ContentBox {
  Span rows;
  Span columns;
};

std::optional<ContentBox> content_box(const Image& grey, Insets inset, int background) {
  const std::uint32_t w = grey.width, h = grey.height;
  std::array<std::uint8_t, 256> differs{};
  for (int v = 0; v < 256; ++v) differs[v] = std::abs(v - background) > content_difference;
  std::vector<std::uint32_t> column_counts(w, 0);
  std::optional<Span> rows;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = grey.row(y);
    std::uint64_t count = 0;
    for (std::uint32_t x = inset.x; x < w - inset.x; ++x) count += differs[row[x]];
    if (count * 100 > w) rows = Span{rows ? rows->first : y, y};
    if (y >= inset.y && y < h - inset.y) {
      for (std::uint32_t x = 0; x < w; ++x) column_counts[x] += differs[row[x]];
    }
  }
  std::optional<Span> columns;
  for (std::uint32_t x = 0; x < w; ++x) {
    if (std::uint64_t{column_counts[x]} * 100 > h) columns = Span{columns ? columns->first : x, x};
  }
  if (!rows || !columns) return std::nullopt;
  return ContentBox{*rows, *columns};
}
}  // namespace

std::optional<PaperBox> find_paper_box(const Image& page, bool from_feeder) {
  if (page.empty()) return std::nullopt;
  const Image copy = to_grey(fitted_copy(page, statistics_edge));
  const std::uint32_t w = copy.width, h = copy.height;
  const Insets inset{w / 50 + 1, h / 50 + 1};
  // Too narrow or too low for the inset rectangle: no row or no column can
  // hold content, and the row samples of the background would be empty.
  if (2ull * inset.x >= w || 2ull * inset.y >= h) return std::nullopt;

  const int border = border_median(copy, inset);
  const int top = row_median(copy, inset.y, inset);
  const int bottom = row_median(copy, h - 1 - inset.y, inset);
  const int light = percentile_90(grey_histogram(copy));
  const int rows_level = std::min(top, bottom);
  const bool dark_feeder_rows =
      from_feeder && border - rows_level >= feeder_contrast && light - border < feeder_contrast;
  const int background = dark_feeder_rows ? rows_level : border;

  const auto box = content_box(copy, inset, background);
  if (!box) return std::nullopt;
  const auto [rows, columns] = *box;
  if (columns.last - columns.first < w / 10 || rows.last - rows.first < h / 10) return std::nullopt;

  const float scale = static_cast<float>(page.width) / static_cast<float>(w);
  const auto x0 = saturate_cast<std::uint32_t>(static_cast<float>(columns.first) * scale);
  const auto y0 = saturate_cast<std::uint32_t>(static_cast<float>(rows.first) * scale);
  if (x0 >= page.width || y0 >= page.height) return std::nullopt;
  const std::uint32_t width =
      std::min(saturate_cast<std::uint32_t>(static_cast<float>(columns.last - columns.first + 1) * scale),
               page.width - x0);
  const std::uint32_t height =
      std::min(saturate_cast<std::uint32_t>(static_cast<float>(rows.last - rows.first + 1) * scale),
               page.height - y0);
  if (width == 0 || height == 0) return std::nullopt;
  return PaperBox{x0, y0, width, height};
}

Image crop_to_paper(Image page, bool from_feeder) {
  const auto box = find_paper_box(page, from_feeder);
  if (!box) return page;
  return crop(page, box->x, box->y, box->width, box->height);
}

}  // namespace vb
