// Saves 20 stored A4 pages (2480 x 3508, 300 dpi, colour JPEG at quality 85)
// as one PDF, unchanged and turned by 90 degrees, and as a TIFF, each on one
// thread and on every core; img2pdf on the same JPEG files is the yardstick.
// Then the peak memory of 10- and 50-page saves, which must not grow with the
// page count. Every save runs in a child process of its own so its peak
// memory can be read alone: the rise of its high-water mark over the save.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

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

fs::path stored_file(const fs::path& store, std::uint32_t id) {
  return store / (std::to_string((id - 1) % page_count + 1) + ".jpg");
}

struct Save {
  const char* file_type = "pdf";
  std::int32_t rot = 0;
  std::size_t threads = 0;
  std::uint32_t pages = page_count;  // more than are stored reuse the stored files
};

struct Figures {
  double seconds = 0;
  long peak_kib = 0;  // above what the child held before the save
  std::uintmax_t bytes = 0;
};

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return 0;
}

Figures save_in_child(const fs::path& store, const fs::path& root, const Save& save) {
  // Saving never replaces a file it did not choose to: each run writes into
  // a folder of its own.
  static int run = 0;
  const fs::path out = root / ("run-" + std::to_string(++run));
  fs::create_directories(out);
  int report[2];
  if (::pipe(report) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    // A forked child starts with the parent's resident pages; the high-water
    // mark is reset to them, so what the save adds can be read alone.
    const long before = status_kib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    std::map<std::uint32_t, vb::StoredPage> pages;
    vb::DocumentGroup document;
    for (std::uint32_t id = 1; id <= save.pages; ++id) {
      pages[id] = {stored_file(store, id), {}, 300, vb::PageKind::Color};
      document.pages.push_back({id, {save.rot, std::nullopt, {0, 0}}, std::nullopt});
    }
    vb::Profile profile;
    profile.file_type = save.file_type;
    vb::SaveContext context;
    context.folder = out;
    context.base_name = "bench";
    context.threads = save.threads;
    vb::OutputNaming naming;
    naming.document_name = [](const vb::DocumentGroup&, std::size_t, std::size_t) { return std::string("bench"); };
    naming.resolve = [&](const std::vector<fs::path>&, std::string_view name, std::string_view ext) {
      return out / (std::string(name) + "." + std::string(ext));
    };
    const auto result = vb::write_documents(
        {document}, profile, context, [&](std::uint32_t id) { return &pages.at(id); }, naming);
    if (!result) std::fprintf(stderr, "save failed: %s\n", result.error().c_str());
    const long peak = status_kib("VmHWM:") - before;
    (void)!::write(report[1], &peak, sizeof peak);
    ::_exit(result ? 0 : 1);
  }
  ::close(report[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Figures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (::read(report[0], &figures.peak_kib, sizeof figures.peak_kib) != sizeof figures.peak_kib) figures.peak_kib = 0;
  ::close(report[0]);
  for (const auto& entry : fs::directory_iterator(out)) figures.bytes += entry.file_size();
  fs::remove_all(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) figures.seconds = 0;
  return figures;
}

double pages_per_second(const Figures& f, std::uint32_t pages) { return f.seconds > 0 ? pages / f.seconds : 0; }

// img2pdf on the very JPEG files, or 0 when it is not installed or fails.
double img2pdf_pages_per_second(const fs::path& store, const fs::path& out) {
  std::string command = "img2pdf";
  for (int id = 1; id <= page_count; ++id) command += " '" + stored_file(store, id).string() + "'";
  command += " -o '" + (out / "img2pdf.pdf").string() + "' 2>/dev/null";
  if (std::system("command -v img2pdf >/dev/null 2>&1") != 0) return 0;
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return page_count / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  std::printf("%d stored A4 pages at 300 dpi, %.1f MB of JPEG; %u cores\n", page_count, stored_bytes / 1e6, cores);

  struct Row {
    const char* label;
    Save save;
  };
  const Row rows[] = {
      {"PDF unchanged, one core", {"pdf", 0, 1}},   {"PDF unchanged, all cores", {"pdf", 0, 0}},
      {"PDF turned 90, one core", {"pdf", 90, 1}},  {"PDF turned 90, all cores", {"pdf", 90, 0}},
      {"TIFF (LZW), one core", {"tiff", 0, 1}},     {"TIFF (LZW), all cores", {"tiff", 0, 0}},
      {"JPEG files turned, one core", {"jpeg", 90, 1}}, {"JPEG files turned, all cores", {"jpeg", 90, 0}},
  };
  double unchanged_one = 0;
  double unchanged_all = 0;
  for (const Row& row : rows) {
    const Figures f = save_in_child(store, root, row.save);
    const double rate = pages_per_second(f, page_count);
    if (row.save.rot == 0 && std::string_view(row.save.file_type) == "pdf")
      (row.save.threads == 1 ? unchanged_one : unchanged_all) = rate;
    std::printf("%-30s %6.1f pages/s  %6.2f s  output %6.1f MB  peak memory %6.1f MB\n", row.label, rate, f.seconds,
                f.bytes / 1e6, f.peak_kib / 1024.0);
  }

  const double img2pdf = img2pdf_pages_per_second(store, root);
  std::printf("\npages/s one core: %.1f (unchanged pages into one PDF)\n", unchanged_one);
  std::printf("pages/s all cores: %.1f\n", unchanged_all);
  if (img2pdf > 0) {
    std::printf("img2pdf pages/s: %.1f\n", img2pdf);
    std::printf("ratio all cores / img2pdf: %.2f\n", unchanged_all / img2pdf);
    std::printf("ratio one core / img2pdf: %.2f\n", unchanged_one / img2pdf);
  } else {
    std::printf("img2pdf pages/s: not measured (img2pdf is not installed)\n");
  }

  const Figures ten = save_in_child(store, root, {"pdf", 0, 0, 10});
  const Figures fifty = save_in_child(store, root, {"pdf", 0, 0, 50});
  std::printf("\npeak memory 10-page PDF save: %.1f MB (PDF %.1f MB)\n", ten.peak_kib / 1024.0, ten.bytes / 1e6);
  std::printf("peak memory 50-page PDF save: %.1f MB (PDF %.1f MB)\n", fifty.peak_kib / 1024.0, fifty.bytes / 1e6);
  std::printf("peak memory difference 50 - 10 pages: %.1f MB\n", (fifty.peak_kib - ten.peak_kib) / 1024.0);
  fs::remove_all(root);
  return 0;
}
