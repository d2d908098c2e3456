// Prints the time of barcode detection on an A4 page at 300 dpi (all formats,
// default working size) and of drawing a 12 pt stamp on that page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "barcode_zint.hpp"
#include "imaging/barcode_detect.hpp"
#include "imaging/stamp_draw.hpp"

#include "../support/median_time.hpp"

namespace {

using vb::bench::median_ms;

}  // namespace

int main() {
  using namespace vb;
  testing::ZintFolder zint;
  auto page = testing::all_formats_page(zint, 2480, 3508);
  if (!page) {
    std::fprintf(stderr, "cannot build the barcode page: %s\n", page.error().c_str());
    return 1;
  }
  // Every run overwrites this, so the printed hits are those of the last run, not a sum.
  std::size_t found = 0;
  const double detect = median_ms(7, [&] { found = detect_barcodes(*page, {}).size(); });
  std::printf("detect_barcodes A4 300 dpi grey (2480x3508, all formats, 13 symbols): %.1f ms median, %zu hits\n",
              detect, found);
  // The same symbols in RGB, so the difference from the grey figure is due to the pixel format
  // alone.
  const Image colour = to_rgb(*page);
  const double detect_colour = median_ms(5, [&] { found = detect_barcodes(colour, {}).size(); });
  std::printf("detect_barcodes A4 300 dpi colour: %.1f ms median, %zu hits\n", detect_colour, found);
  // With no symbols to find, this shows what the search itself costs.
  const Image blank = make_image(2480, 3508, PixelFormat::grey8).value();
  const double detect_blank = median_ms(5, [&] { found = detect_barcodes(blank, {}).size(); });
  std::printf("detect_barcodes A4 300 dpi blank page: %.1f ms median\n", detect_blank);

  StampStyle style;
  // Drawing is timed over 51 runs, against 5 or 7 for detection. The stamped result is destroyed
  // inside the lambda, so freeing it is part of the figure.
  const double stamp_grey = median_ms(51, [&] {
    auto stamped = draw_stamp(*page, style, "Eingang 05.03.2024 14:30 0001", 300);
  });
  const double stamp_rgb = median_ms(51, [&] {
    auto stamped = draw_stamp(colour, style, "Eingang 05.03.2024 14:30 0001", 300);
  });
  std::printf("draw_stamp 12 pt, 29 characters, A4 300 dpi (page copy included): grey %.2f ms, colour %.2f ms\n",
              stamp_grey, stamp_rgb);
  // Times the copy alone, allocation and release included, so it can be subtracted from the colour
  // stamp figure to leave roughly the drawing.
  const double copy_only = median_ms(51, [&] { Image copy = colour; (void)copy; });
  std::printf("  of which copying the colour page: %.2f ms\n", copy_only);
  return 0;
}
