// Saves 20 stored A4 pages (2480 x 3508, 300 dpi, colour JPEG at quality 85)
// into one PDF, once unchanged and once each turned by 90 degrees, each run in
// a child process of its own so its peak memory can be read alone.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "imaging/codec.hpp"
#include "output/document_writer.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int page_count = 20;

// Text-like content with sensor noise, so the JPEG is as large as a real scan.
std::string scanned_page(unsigned seed) {
  vb::Image page = *vb::make_image(2480, 3508, vb::PixelFormat::rgb8, 255);
  std::minstd_rand noise(seed);
  for (std::uint32_t y = 0; y < page.height; ++y) {
    std::uint8_t* row = page.row(y);
    const bool text_row = (y / 40) % 2 == 0 && y > 200 && y < 3300;
    for (std::uint32_t x = 0; x < page.width; ++x) {
      const bool ink = text_row && x > 200 && x < 2280 && ((x / 23 + y / 7 + seed) % 5 == 0);
      const int base = ink ? 30 : 235;
      for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<std::uint8_t>(base + static_cast<int>(noise() % 17) - 8);
    }
  }
  return *vb::encode_jpeg(page, 85, false, 300);
}

struct Figures {
  double seconds = 0;
  long peak_kib = 0;
  std::uintmax_t pdf_bytes = 0;
};

Figures save_in_child(const fs::path& store, const fs::path& out, std::int32_t rot) {
  // Saving never replaces a file it did not choose to: each run starts without one.
  fs::remove(out / "bench.pdf");
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::map<std::uint32_t, vb::StoredPage> pages;
    vb::DocumentGroup document;
    for (std::uint32_t id = 1; id <= page_count; ++id) {
      pages[id] = {store / (std::to_string(id) + ".jpg"), {}, 300, vb::PageKind::Color};
      document.pages.push_back({id, rot, std::nullopt, {0, 0}, std::nullopt});
    }
    vb::Profile profile;
    vb::SaveContext context;
    context.folder = out;
    context.base_name = "bench";
    vb::OutputNaming naming;
    naming.document_name = [](const vb::DocumentGroup&, std::size_t, std::size_t) { return std::string("bench"); };
    naming.resolve = [&](const std::vector<fs::path>&, std::string_view name, std::string_view ext) {
      return out / (std::string(name) + "." + std::string(ext));
    };
    const auto written = vb::write_documents(
        {document}, profile, context,
        [&](std::uint32_t id) { return &pages.at(id); }, naming);
    if (!written) std::fprintf(stderr, "save failed: %s\n", written.error().c_str());
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  Figures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peak_kib = usage.ru_maxrss;
  figures.pdf_bytes = fs::file_size(out / "bench.pdf");
  return figures;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/vb-bench-output-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path store = root / "pages";
  fs::create_directories(store);
  std::uintmax_t stored_bytes = 0;
  for (int id = 1; id <= page_count; ++id) {
    const std::string jpeg = scanned_page(static_cast<unsigned>(id));
    stored_bytes += jpeg.size();
    std::ofstream(store / (std::to_string(id) + ".jpg"), std::ios::binary) << jpeg;
  }
  std::printf("%d stored A4 pages at 300 dpi, %.1f MB of JPEG\n", page_count, stored_bytes / 1e6);
  for (const auto& [label, rot] : {std::pair{"unchanged", 0}, std::pair{"turned 90", 90}}) {
    const Figures f = save_in_child(store, root, rot);
    std::printf("%-10s %6.1f pages/s  %6.2f s  PDF %6.1f MB  peak memory %6.1f MB (PDF + %.1f MB)\n", label,
                page_count / f.seconds, f.seconds, f.pdf_bytes / 1e6, f.peak_kib / 1024.0,
                f.peak_kib / 1024.0 - f.pdf_bytes / 1048576.0);
  }
  fs::remove_all(root);
  return 0;
}
