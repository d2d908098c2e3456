// Prints, for an A4 colour page scanned at 300 dpi (2550 x 3508), the median
// time of decoding its stored JPEG, of `render` at 2000 pixels and of
// `ocr_source` at 4200, and of the steps inside them, pinned to one core.
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/codec.hpp"
#include "imaging/convert.hpp"
#include "imaging/resize.hpp"
#include "imaging/rotate_and_crop.hpp"
#include "shell/page_render.hpp"
#include "shell/session.hpp"

#include "../support/median_time.hpp"

namespace {

using vb::bench::median_ms;

// A document-like page: white paper with a faint tint and noise, lines of dark
// "words", a coloured heading band and a photo-like gradient block.
vb::Image make_page(std::uint32_t width, std::uint32_t height) {
  vb::Image page = *vb::make_image(width, height, vb::PixelFormat::rgb8, 0);
  // The seed is fixed, so with the same standard library each start draws the same page and the
  // figures can be compared. Word lengths and pixel noise share this one generator, so an extra
  // draw anywhere changes everything painted after it.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> noise(-6, 6);
  std::uniform_int_distribution<int> word(40, 220);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = page.row(y);
    // Text fills 28 of every 60 rows, those with y % 60 from 20 to 47. The height is unsigned, so
    // it must be at least 300 or the subtraction wraps round; at 3508 the last text lies above row
    // 3208.
    const bool text_line = (y % 60) >= 20 && (y % 60) < 48 && y > 500 && y < height - 300;
    int word_end = 0;
    bool ink = false;
    for (std::uint32_t x = 0; x < width; ++x) {
      int r = 246, g = 244, b = 238;
      if (y > 200 && y < 420 && x > 200 && x < width - 200) r = 40, g = 90, b = 170;
      if (y > 2400 && y < 3100 && x > 1300 && x < 2300) {
        // The sine keeps this channel between 28 and 228, so only the blue ramp below reaches the
        // ends of the byte range.
        r = static_cast<int>(128 + 100 * std::sin(x / 90.0));
        g = static_cast<int>(128 + 100 * std::cos(y / 70.0));
        b = static_cast<int>((x + y) % 256);
      }
      if (text_line && x > 200 && x < width - 200) {
        // word_end and ink start afresh on each row, so x = 201 always flips ink to true and opens
        // a word of 40 to 220 pixels, followed by a gap of 25. The lengths are drawn again per
        // row, which leaves the word edges ragged from one row to the next.
        if (static_cast<int>(x) >= word_end) {
          ink = !ink;
          word_end = static_cast<int>(x) + (ink ? word(random) : 25);
        }
        // Inside a word, one in five cells of 3 x 4 pixels keeps the colour beneath, so words have
        // broken, stroke-like edges instead of being solid bars.
        if (ink && ((x / 3 + y / 4) % 5 != 0)) r = g = b = 25;
      }
      // The clamp matters where the blue ramp meets the noise: 255 + 3 would otherwise wrap to 2
      // and turn a bright pixel dark.
      row[3 * x] = static_cast<std::uint8_t>(std::clamp(r + noise(random), 0, 255));
      row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g + noise(random), 0, 255));
      row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(b + noise(random), 0, 255));
    }
  }
  return page;
}

void report(const char* name, double ms) { std::printf("%-40s %8.1f ms\n", name, ms); }

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max turns that into a single run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  cpu_set_t one{};
  CPU_ZERO(&one);
  // The core we are started on: one core, whichever the scheduler chose.
  CPU_SET(std::max(0, sched_getcpu()), &one);
  // New threads inherit this mask, so it is set before the first imaging call. A failure is only
  // reported; the bench then runs on unpinned.
  if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");

  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/vb-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  vb::Session session(dir);
  const vb::Image page = make_page(2550, 3508);
  // Stored as a scan stores it: quality 85, 4:2:0.
  const std::string jpeg = *vb::encode_jpeg(page, 85, false, 300);
  // The whole-command figures below reach the page through this id and the session, while the
  // single steps work on the page, or copies made from it, in memory.
  const std::uint32_t id = *session.store(vb::PageKind::Color, 300, {}, jpeg);
  std::printf("A4 colour page 2550 x 3508 at 300 dpi, stored JPEG %.1f MiB, median of %d runs, one core\n",
              jpeg.size() / 1048576.0, runs);

  // Adds up result sizes so that the timed work has a visible use; the exit code reads it at the
  // end.
  std::size_t sink = 0;
  report("decode stored JPEG", median_ms(runs, [&] { sink += vb::decode_image(jpeg)->pixels.size(); }));
  report("render size 2000 (whole command)",
         median_ms(runs, [&] { sink += vb::render(session, id, {}, 2000)->size(); }));
  report("render size 2000, rot 90, crop",
         median_ms(runs, [&] {
           sink += vb::render(session, id, {90, vb::Crop{0.05f, 0.05f, 0.9f, 0.9f}, vb::Adjust{10, 10}}, 2000)->size();
         }));
  report("render size 400 (thumbnail)",
         median_ms(runs, [&] { sink += vb::render(session, id, {}, 400)->size(); }));
  report("ocr_source maxDim 4200 (whole command)",
         median_ms(runs, [&] { sink += vb::ocr_source(session, id, {}, 4200)->size(); }));

  std::printf("steps:\n");
  const vb::ImageSize fit = vb::fit_size(page.width, page.height, 2000);
  // The steps below feed each other: the last run of a step leaves its result here for the next
  // one. The thumbnail must come before its encoding, and to_grey before the blur, whose output
  // both PNG encodings use.
  vb::Image fitted;
  report("  thumbnail to 2000", median_ms(runs, [&] { fitted = vb::thumbnail(page, fit.width, fit.height); }));
  report("  encode JPEG 2000 4:4:4 q75", median_ms(runs, [&] { sink += vb::encode_jpeg(fitted, 75, true, 96)->size(); }));
  report("  encode JPEG full page 4:2:0 q85", median_ms(runs, [&] { sink += vb::encode_jpeg(page, 85, false, 300)->size(); }));
  vb::Image grey;
  report("  to_grey", median_ms(runs, [&] { grey = vb::to_grey(page); }));
  vb::Image soft;
  report("  gaussian_blur sigma 1.25 (grey)", median_ms(runs, [&] { soft = vb::gaussian_blur(grey, 1.25f); }));
  std::string png;
  report("  encode PNG grey (fast)", median_ms(runs, [&] { png = *vb::encode_png(soft); }));
  std::string png_standard;
  report("  encode PNG grey (standard)",
         median_ms(runs, [&] { png_standard = *vb::encode_png(soft, vb::PngEffort::standard); }));
  // Exactly half of each side: 2550 / 2 = 1275 and 3508 / 2 = 1754.
  report("  Lanczos3 600 -> 300 dpi (colour)",
         median_ms(runs, [&] { sink += vb::resize(page, 1275, 1754, vb::ResizeFilter::lanczos3).pixels.size(); }));
  report("  triangle to 2000 (grey)",
         median_ms(runs, [&] { sink += vb::resize(grey, fit.width, fit.height, vb::ResizeFilter::triangle).pixels.size(); }));
  // The page pipeline's fitted copies of a colour page.
  for (const std::uint32_t edge : {400u, 600u, 800u, 1200u}) {
    const vb::ImageSize copy = vb::fit_size(page.width, page.height, edge);
    // The string is named so that the pointer handed to report stays valid for the whole call.
    const std::string name = "  triangle fitted copy " + std::to_string(edge) + " (colour)";
    report(name.c_str(), median_ms(runs, [&] {
             sink += vb::resize(page, copy.width, copy.height, vb::ResizeFilter::triangle).pixels.size();
           }));
  }
  report("  rotate90 (colour)", median_ms(runs, [&] { sink += vb::rotate_and_crop(page, 90, std::nullopt).pixels.size(); }));
  std::printf("PNG sizes: fast %.2f MiB, standard %.2f MiB\n", png.size() / 1048576.0,
              png_standard.size() / 1048576.0);
  // The session object lives until main returns, so its pages are discarded while their folder
  // still exists.
  session.discard_pages();
  std::filesystem::remove_all(dir);
  return sink == 0 ? 1 : 0;
}
