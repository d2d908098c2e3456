/*
 * Checks how output names are formed, from barcode text or a base name, through document and page
 * numbers, to the choice of a free name on disk. Text from outside is cleaned before it becomes
 * part of a path, and lengths are limited before the number is added. The collision rules are run
 * against real files in a temporary folder.
 */
#include "output/file_names.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/text.hpp"
#include "settings/profile_choices.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

TEST(FileNames, BarcodeNames) {
  // Windows reserves device names in any case and also with an extension, hence the added
  // underscore; COM10 is not one of them. Separators become underscores before dots and spaces are
  // trimmed from the ends, so "../../etc/passwd" first turns into ".._.._etc_passwd". A value with
  // nothing usable left gives no name.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"INV/2024:17", "INV_2024_17"},
      {"con", "_con"},
      {"con.txt", "_con.txt"},
      {"COM1", "_COM1"},
      {"lpt9.x", "_lpt9.x"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {" . . ", std::nullopt},
      {"///", std::nullopt},
      {"..a.. ", "a"},
      {"a\x01" "b\xC2\x85" "c\xC2\xA0", "a_b_c"},
      {"Müller", "Müller"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"/abs/path", "_abs_path"},
  };
  for (const auto& [value, name] : cases) EXPECT_EQ(vb::barcode_file_name(value), name) << value;
  EXPECT_EQ(vb::sanitize_file_name(std::string(150, 'x')).size(), 100u);
  EXPECT_EQ(vb::sanitize_file_name("123456"), "123456");
}

TEST(FileNames, LongNamesFitTheFileSystem) {
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xE4\xB8\xAD";  // 300 bytes
  const std::string name = vb::document_name("Scan", wide, true, 1, 2);
  // The limit is 200 bytes: 66 × 3 = 198, and one more character would make 201.
  EXPECT_EQ(name.size(), 198u);  // 66 whole characters, none cut in half
  EXPECT_TRUE(vb::is_valid_utf8(name));
  // The number is added after the cut, so it survives on the longest names.
  EXPECT_EQ(vb::document_name(std::string(300, 'a'), std::nullopt, false, 2, 2), std::string(200, 'a') + "_002");
}

TEST(FileNames, DocumentPartAndPageNames) {
  EXPECT_EQ(vb::document_name("Scan", std::nullopt, false, 1, 1), "Scan");
  EXPECT_EQ(vb::document_name("Scan", std::nullopt, false, 2, 3), "Scan_002");
  EXPECT_EQ(vb::document_name("Scan", std::nullopt, false, 1000, 1000), "Scan_1000");
  // The barcode counts only when the flag is set, and one that yields no name falls back to the
  // number.
  EXPECT_EQ(vb::document_name("Scan", "X", false, 1, 2), "Scan_001");
  EXPECT_EQ(vb::document_name("Scan", "X", true, 1, 2), "X");
  EXPECT_EQ(vb::document_name("Scan", "///", true, 2, 2), "Scan_002");
  EXPECT_EQ(vb::numbered_name("Scan_001", 2, 3), "Scan_001_2");
  EXPECT_EQ(vb::numbered_name("Scan", 1, 1), "Scan");
  const std::pair<const char*, const char*> extensions[] = {{"pdf", "pdf"}, {"pdf_ocr", "pdf"}, {"tiff", "tif"}, {"txt", "txt"},
                                                            {"rtf", "rtf"}, {"docx", "docx"}, {"png", "png"}, {"bmp", "bmp"},
                                                            {"jpeg", "jpg"}, {"gif", "jpg"}};
  for (const auto& [type, extension] : extensions) EXPECT_EQ(vb::file_type_named(type).extension, extension) << type;
}

TEST(FileNames, CollisionRules) {
  vb::testing::TempFolder folder;
  const fs::path dir = folder.path;
  std::ofstream(dir / "Scan.pdf") << "x";
  std::ofstream(dir / "Scan (2).pdf") << "x";
  fs::create_directory(dir / "Folder.pdf");
  const auto resolve = [&](const char* rule, const char* name, const std::vector<fs::path>& written = {}) {
    return vb::resolve_name_collision(written, {dir, rule, "093015"}, name, "pdf");
  };
  // Both "Scan" and "Scan (2)" are taken, so the count goes on to 3.
  EXPECT_EQ(resolve("counter", "Scan"), dir / "Scan (3).pdf");
  EXPECT_EQ(resolve("ask", "Scan"), dir / "Scan (3).pdf");
  EXPECT_EQ(resolve("counter", "New"), dir / "New.pdf");
  // A folder of that name blocks it just like a file.
  EXPECT_EQ(resolve("counter", "Folder"), dir / "Folder (2).pdf");
  EXPECT_EQ(resolve("overwrite", "Scan"), dir / "Scan.pdf");
  EXPECT_EQ(resolve("timestamp", "Scan"), dir / "Scan_093015.pdf");
  EXPECT_EQ(resolve("timestamp", "New"), dir / "New.pdf");
  // The time text is cleaned too, so a slash in it cannot lead out of the folder.
  EXPECT_EQ(vb::resolve_name_collision({}, {dir, "timestamp", "../x"}, "Scan", "pdf"), dir / "Scan_.._x.pdf");
  // Written in this run: the counter rule, also under "overwrite".
  std::ofstream(dir / "X.pdf") << "x";
  EXPECT_EQ(resolve("overwrite", "X", {dir / "X.pdf"}), dir / "X (2).pdf");
}

}  // namespace
