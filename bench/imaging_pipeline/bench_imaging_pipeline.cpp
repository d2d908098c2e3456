// Times process_page_image on an A4 colour page scanned at 300 dpi, pinned to
// one core, and prints each step's share. Usage: bench_imaging_pipeline [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/process_page.hpp"
#include "../support/one_core.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A4 at 300 dpi: off-white paper with slight noise, lines of dark text and a
// red logo, skewed by 1.5 degrees on a dark scanner lid.
vb::Image a4_colour_scan() {
  vb::Image page = *vb::make_image(2550, 3508, vb::PixelFormat::rgb8, 0);
  const double theta = 1.5 * std::numbers::pi / 180.0;
  const double s = std::sin(theta), c = std::cos(theta);
  const double cx = 1275, cy = 1754;
  // The fixed start value gives the same noise, and so the same page, on every start of the bench.
  // The unsigned arithmetic wraps at 32 bits, as this generator needs.
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < page.height; ++y) {
    std::uint8_t* row = page.row(y);
    for (std::uint32_t x = 0; x < page.width; ++x) {
      noise = noise * 1103515245u + 12345u;
      // The high bits are taken because the low bits of such a generator repeat after short
      // periods. The remainder 0 to 6 becomes -3 to 3.
      const int jitter = static_cast<int>((noise >> 16) % 7) - 3;
      const double dx = x - cx, dy = y - cy;
      // Each scan pixel is turned back about the centre to find the page point it shows, so the
      // skewed page has no holes. Pixel (0, 0) lands near (-45, 34), left of the paper edge at 90,
      // and stays lid.
      const double px = c * dx + s * dy + cx, py = -s * dx + c * dy + cy;
      int r = 45, g = 45, b = 50;  // lid
      if (px >= 90 && px < 2460 && py >= 110 && py < 3400) {
        r = 246, g = 244, b = 238;
        // Lines repeat every 60 rows with 22 inked: py 521 is ink, 522 is not. The lower bound is
        // tested first because fmod of a negative number is negative and would pass as ink.
        const bool text_line = py >= 500 && py < 3100 && std::fmod(py - 500, 60.0) < 22;
        const bool word = px >= 300 && px < 2250 && std::fmod(px - 300, 170.0) < 140;
        if (text_line && word) r = 28, g = 28, b = 34;
        if (px >= 300 && px < 700 && py >= 220 && py < 420) r = 205, g = 35, b = 40;
      }
      // One jitter value serves all three channels, so the noise changes brightness and adds no
      // colour specks.
      row[3 * x] = static_cast<std::uint8_t>(std::clamp(r + jitter, 0, 255));
      row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g + jitter, 0, 255));
      row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(b + jitter, 0, 255));
    }
  }
  return page;
}

struct Config {
  const char* name;
  vb::ImageOptions options;
};

// The entries are copies of one options object that is changed between pushes, so each keeps what
// was set before it and the order of the assignments matters.
std::vector<Config> configs() {
  vb::ImageOptions all;
  all.blank_test = true;
  all.edges = {3, 3, 3, 3};
  all.detect_size = true;
  all.deskew = true;
  all.background = vb::Background::remove;
  all.brightness = 10;
  all.contrast = 10;
  all.despeckle = true;
  std::vector<Config> list;
  list.push_back({"defaults (document, RGB24)", vb::ImageOptions{}});
  vb::ImageOptions deskew;
  deskew.deskew = true;
  list.push_back({"defaults + deskew", deskew});
  all.color = vb::ColourMode::halftone;
  list.push_back({"everything on, Halftone errdiff + despeckle", all});
  all.color = vb::ColourMode::black_and_white1;
  list.push_back({"everything on, BlackAndWhite1 auto + despeckle", all});
  all.color = vb::ColourMode::automatic;
  list.push_back({"everything on, Auto colour", all});
  // Set back here because the object still holds automatic from the entry before.
  all.color = vb::ColourMode::rgb24;
  all.dropout = vb::Dropout::red;
  list.push_back({"everything on, dropout red", all});
  return list;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; an even count gives
// the upper middle value, the third smallest of four.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  vb::bench::pin_to_one_core();
  const vb::Image scan = a4_colour_scan();
  std::printf("page %ux%u RGB, %d runs each, median figures\n\n", scan.width, scan.height, runs);
  for (const auto& config : configs()) {
    std::vector<double> totals;
    std::map<std::string, std::vector<double>> steps;
    std::vector<std::string> order;
    const char* kind = "dropped";
    // Runs one pass more than asked for: 7 runs make 8 passes, of which the first is not counted.
    for (int run = 0; run <= runs; ++run) {
      // The call consumes its page, so each pass gets a fresh copy, made before the clock starts.
      vb::Image page = scan;
      auto last = Clock::now();
      const auto start = last;
      std::vector<std::pair<std::string, double>> times;
      const auto result = vb::process_page_image(config.options, std::move(page), [&](std::string_view step) {
        // The time since the previous call is charged to the step named now; work after the last
        // call counts only in the total.
        const auto now = Clock::now();
        times.emplace_back(std::string(step), std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
      });
      const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (result)
        kind = result->kind == vb::PageKind::Color  ? "Color"
               : result->kind == vb::PageKind::Gray ? "Gray"
                                                    : "BlackWhite";
      if (run == 0) continue;  // warm-up
      totals.push_back(total);
      for (const auto& [step, ms] : times) {
        // The map sorts by name, so the order of first appearance is kept apart. This test must
        // come before the next line, which creates the entry.
        if (!steps.contains(step)) order.push_back(step);
        steps[step].push_back(ms);
      }
    }
    const double total = median(totals);
    std::printf("%s -> %s: %.1f ms\n", config.name, kind, total);
    for (const auto& step : order) {
      // Each median is taken on its own, so the shares need not add up to 100 %.
      const double ms = median(steps[step]);
      std::printf("  %-20s %7.1f ms  %5.1f %%\n", step.c_str(), ms, 100.0 * ms / total);
    }
    std::printf("\n");
  }
}
