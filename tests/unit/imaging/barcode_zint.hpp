#pragma once
// Test symbols from zint, an encoder independent of the decoder under test:
// zint writes a PNG into a temporary folder, which is decoded and pasted onto
// a synthetic page.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/codec.hpp"
#include "imaging/convert.hpp"
#include "imaging/image.hpp"

extern char** environ;

namespace vb::testing {

struct ZintSymbol {
  const char* zint_type;  // zint's symbology name
  const char* data;
  int scale;              // zint's X-dimension multiplier
  const char* format;     // the name detection reports
  const char* text;       // what the decoder reads back (zint adds check digits)
};

// The 11 symbologies of the test page besides the corner symbols.
inline const std::vector<ZintSymbol>& page_symbols() {
  static const std::vector<ZintSymbol> symbols = {
      {"QRCODE", "vellobar QR 0001", 4, "qr_code", "vellobar QR 0001"},
      {"PDF417", "PDF417 invoice 77", 2, "pdf_417", "PDF417 invoice 77"},
      {"CODE128", "C128-Scan-42", 2, "code_128", "C128-Scan-42"},
      {"CODE39", "CODE39 TEST", 2, "code_39", "CODE39 TEST"},
      {"CODE93", "CODE93TEST", 2, "code_93", "CODE93TEST"},
      {"EANX", "590123412345", 2, "ean_13", "5901234123457"},
      {"EANX", "9638507", 2, "ean_8", "96385074"},
      {"UPCA", "03600029145", 2, "upc_a", "036000291452"},
      {"UPCE", "0123456", 2, "upc_e", "01234565"},
      {"C25INTER", "1234567890", 2, "itf", "1234567890"},
      {"CODABAR", "A40156B", 2, "codabar", "40156"},
  };
  return symbols;
}

inline const ZintSymbol data_matrix_symbol{"DATAMATRIX", "vellobar corner DM", 4, "data_matrix", "vellobar corner DM"};
inline const ZintSymbol aztec_symbol{"AZTEC", "vellobar corner Aztec", 4, "aztec", "vellobar corner Aztec"};

class ZintFolder {
 public:
  ZintFolder() {
    char pattern[] = "/tmp/vellobar-zint-XXXXXX";
    if (mkdtemp(pattern) != nullptr) folder_ = pattern;
  }
  ZintFolder(const ZintFolder&) = delete;
  ZintFolder& operator=(const ZintFolder&) = delete;
  ~ZintFolder() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  // The symbol as a grey image, or an error when zint is missing or fails.
  // `options` go to zint as they are (such as "--eci=26" or "--binary").
  Result<Image> render(const ZintSymbol& symbol, const std::vector<std::string>& options = {}) {
    if (folder_.empty()) return fail("no temporary folder");
    const std::string path = (folder_ / ("symbol" + std::to_string(count_++) + ".png")).string();
    const std::string type = std::string("--barcode=") + symbol.zint_type;
    const std::string data = std::string("--data=") + symbol.data;
    const std::string output = "--output=" + path;
    const std::string scale = "--scale=" + std::to_string(symbol.scale);
    std::vector<std::string> args = {"zint", type, data, output, scale, "--quietzones"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "zint", nullptr, nullptr, argv.data(), environ) != 0) return fail("zint not found");
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(std::string("zint failed on ") + symbol.data);
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto image = decode_png(bytes);
    if (!image) return image;
    return to_grey(*std::move(image));
  }

 private:

  std::filesystem::path folder_;
  int count_ = 0;
};

// Copies `symbol` onto the grey `page` with its top-left corner at (x, y).
inline void paste(Image& page, const Image& symbol, std::uint32_t x, std::uint32_t y) {
  for (std::uint32_t row = 0; row < symbol.height && y + row < page.height; ++row) {
    for (std::uint32_t col = 0; col < symbol.width && x + col < page.width; ++col)
      page.row(y + row)[x + col] = symbol.row(row)[col];
  }
}

// A white grey page of `width` x `height` with the 11 page symbols in two
// columns and the Data Matrix and Aztec symbols in the top-right and
// bottom-left corners; or an error when zint cannot make them.
inline Result<Image> all_formats_page(ZintFolder& zint, std::uint32_t width, std::uint32_t height) {
  Image page = make_image(width, height, PixelFormat::grey8, 255).value();
  const auto& symbols = page_symbols();
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const Image symbol = VB_TRY(zint.render(symbols[i]));
    const std::uint32_t x = i % 2 == 0 ? width / 16 : width / 2 + width / 32;
    const std::uint32_t y = height / 10 + static_cast<std::uint32_t>(i / 2) * (height * 13 / 100);
    paste(page, symbol, x, y);
  }
  const Image matrix = VB_TRY(zint.render(data_matrix_symbol));
  paste(page, matrix, width - matrix.width - width / 80, height / 120);
  const Image aztec = VB_TRY(zint.render(aztec_symbol));
  paste(page, aztec, width / 80, height - aztec.height - height / 120);
  return page;
}

}  // namespace vb::testing
