/*
 * Covers how the program delivers its files: built-in assets are found by path and unpacked from
 * Brotli, paths are mapped to content types, and asset URLs are resolved to files inside one
 * allowed folder. The last case writes built-in language models from the app's assets into a
 * folder. The scope and model cases work on real files in a TempFolder, since links, folders and
 * system errors matter there. Reads that cannot be answered give an empty optional, whereas a
 * failed installation carries an error text.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>

#include "shell/asset_scope.hpp"
#include "shell/asset_table.hpp"
#include "shell/commands.hpp"
#include "test_app.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TestApp;

// The buffer starts at the largest size Brotli may need. BrotliEncoderCompress reads size as the
// capacity and overwrites it with the bytes written, so the resize cuts off the unused tail.
std::vector<unsigned char> compress(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(AssetTable, FindsByExactPathAndDecompresses) {
  // Compresses to far less than 300000 bytes, so unpacking has to cope with output much larger
  // than its input.
  const std::string big(300000, 'x');
  const auto page = compress("<!DOCTYPE html>");
  const auto model = compress(big);
  const std::vector<unsigned char> broken{1, 2, 3};
  const EmbeddedAsset entries[] = {{"/index.html", page}, {"/vendor/m.gz", model}, {"/bad", broken}};
  const AssetTable table(entries);
  EXPECT_EQ(table.read("/index.html"), "<!DOCTYPE html>");
  EXPECT_EQ(table.read("/vendor/m.gz"), big);
  // Paths must match to the letter, including the leading slash and the case.
  EXPECT_EQ(table.read("index.html"), std::nullopt);
  EXPECT_EQ(table.read("/INDEX.html"), std::nullopt);
  // An entry whose bytes do not unpack is reported just like an absent one.
  EXPECT_EQ(table.read("/bad"), std::nullopt);
}

// The last extension decides: ".wasm.js" is a script and ".traineddata.gz" is gzip. LICENSE has no
// extension and is served as text, while an unknown extension falls back to plain bytes.
TEST(AssetTable, ServesEachKindWithItsType) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/vendor/tesseract/core/tesseract-core-lstm.wasm.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/fonts/SourceSans3-latin.woff2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/vendor/tessdata/deu.traineddata.gz"), "application/gzip");
  EXPECT_EQ(mime_type_for("/vendor/tessdata/LICENSE"), "text/plain; charset=utf-8");
  EXPECT_EQ(mime_type_for("/x.unknown"), "application/octet-stream");
}

// Escapes the slashes too, so the whole path becomes a single URL segment. A slash is 0x2F: its
// high half gives '2', its low half 'F', hence "%2F".
std::string url_for(const fs::path& path) {
  std::string url(asset_url_prefix);
  // The unsigned type matters: bytes of "ä" are above 127, and as negative values they would be
  // invalid for isalnum and index outside the hex table.
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      url += static_cast<char>(c);
    } else {
      static constexpr char hex[] = "0123456789ABCDEF";
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

TEST(AssetScope, ServesOnlyRegularFilesInsideTheFolder) {
  TempFolder temp;
  const fs::path scope = temp.path() / "tessdata";
  fs::create_directories(scope / "sub");
  std::ofstream(scope / "fra.traineddata.gz") << "model";
  std::ofstream(scope / "sub" / "ä ö.gz") << "deep";
  std::ofstream(temp.path() / "config.json") << "{}";
  // Lies inside the folder but leads outside it, so the target has to be checked and not just the
  // path.
  fs::create_symlink(temp.path() / "config.json", scope / "link.gz");
  // Its name begins with the scope's name, so comparing paths as plain text prefixes would let it
  // through.
  fs::create_directories(temp.path() / "tessdata-other");
  std::ofstream(temp.path() / "tessdata-other" / "x.gz") << "sibling";

  EXPECT_EQ(read_scoped_asset(url_for(scope / "fra.traineddata.gz"), scope), "model");
  EXPECT_EQ(read_scoped_asset(url_for(scope / "sub" / "ä ö.gz"), scope), "deep");
  // A query after the path is cut off before the file is looked up.
  EXPECT_EQ(read_scoped_asset(url_for(scope / "fra.traineddata.gz") + "?v=1", scope), "model");
  // Refused are escapes through "..", both encoded and plain, the link leading out, folders
  // including the scope itself, a missing file and the sibling folder. The rest are malformed or
  // foreign URLs: another prefix, a relative path, an escape cut short and a path holding a zero
  // byte.
  for (const std::string& refused : {
           url_for(scope / ".." / "config.json"),
           std::string(asset_url_prefix) + (scope / ".." / "config.json").string(),
           url_for(scope / "link.gz"),
           url_for(scope / "sub"),
           url_for(scope),
           url_for(scope / "missing.gz"),
           url_for(temp.path() / "tessdata-other" / "x.gz"),
           std::string("asset://elsewhere/") + (scope / "fra.traineddata.gz").string(),
           std::string(asset_url_prefix) + "tessdata%2Ffra.traineddata.gz",
           std::string(asset_url_prefix) + "%2" ,
           std::string(asset_url_prefix) + "%2Fetc%00passwd",
       }) {
    EXPECT_FALSE(read_scoped_asset(refused, scope)) << refused;
  }
}

TEST(BuiltinModels, AreWrittenOnlyWhereMissingAndWhole) {
  TempFolder temp;
  TestApp app;
  // The blank ends the hex escape, which would otherwise swallow the letters "de" as further
  // digits. The six bytes are 1f, 8b, the blank and "deu".
  app.assets["vendor/tessdata/deu.traineddata.gz"] = std::string("\x1f\x8b deu", 6);
  app.assets["vendor/tessdata/eng.traineddata.gz"] = std::string("\x1f\x8b eng", 6);
  const fs::path folder = temp.path() / "tessdata";
  fs::create_directories(folder);
  // Stands for a model the user already has; installing must leave it untouched.
  std::ofstream(folder / "eng.traineddata.gz") << "mine";
  ASSERT_TRUE(install_builtin_models(folder, app));
  std::ifstream deu(folder / "deu.traineddata.gz");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(deu), {}), std::string("\x1f\x8b deu", 6));
  std::ifstream eng(folder / "eng.traineddata.gz");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(eng), {}), "mine");
  // Two models and no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

  // A model the program does not carry is skipped; an unwritable folder fails
  // with the system's text and leaves no file behind.
  TestApp bare;
  EXPECT_TRUE(install_builtin_models(temp.path() / "nothing-here", bare));
  std::ofstream(temp.path() / "plain-file") << "x";
  // The target is a plain file, so creating a model beneath it fails. The text starts with an
  // error key followed by the system's message.
  const auto failed = install_builtin_models(temp.path() / "plain-file", app);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("err.dest_file:Not a directory (os error 20)")) << failed.error();
}

}  // namespace
}  // namespace vb
