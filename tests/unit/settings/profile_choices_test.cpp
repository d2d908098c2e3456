/*
 * Checks how text choices in a profile turn into file types, chroma and split modes. Unknown text
 * gives a fallback, not an error.
 */
#include "settings/profile_choices.hpp"

#include <gtest/gtest.h>

namespace {

using vb::FileFormat;
using vb::SplitMode;

TEST(FileTypeNamed, EveryTypeAndTheFallback) {
  struct Case {
    const char* name;
    FileFormat format;
    const char* extension;
    bool text_layer;
    bool text_export;
    bool file_per_page;
  };
  // "pdf_ocr" shares format and extension with "pdf" and differs just in its text layer. The
  // extension can differ from the name: "tiff" gives "tif", "jpeg" gives "jpg".
  const Case cases[] = {
      {"pdf", FileFormat::pdf, "pdf", false, false, false},
      {"pdf_ocr", FileFormat::pdf, "pdf", true, false, false},
      {"tiff", FileFormat::tiff, "tif", false, false, false},
      {"jpeg", FileFormat::jpeg, "jpg", false, false, true},
      {"png", FileFormat::png, "png", false, false, true},
      {"bmp", FileFormat::bmp, "bmp", false, false, true},
      {"txt", FileFormat::txt, "txt", false, true, false},
      {"rtf", FileFormat::rtf, "rtf", false, true, false},
      {"docx", FileFormat::docx, "docx", false, true, false},
      // Anything else is written as a JPEG, letter case included.
      {"gif", FileFormat::jpeg, "jpg", false, false, true},
      {"PDF", FileFormat::jpeg, "jpg", false, false, true},
      {"", FileFormat::jpeg, "jpg", false, false, true},
  };
  for (const Case& c : cases) {
    const vb::FileType& type = vb::file_type_named(c.name);
    EXPECT_EQ(type.format, c.format) << c.name;
    EXPECT_EQ(type.extension, c.extension) << c.name;
    EXPECT_EQ(type.text_layer, c.text_layer) << c.name;
    EXPECT_EQ(type.text_export, c.text_export) << c.name;
    EXPECT_EQ(type.file_per_page, c.file_per_page) << c.name;
  }
}

TEST(ProfileChoices, ChromaAndSplit) {
  EXPECT_TRUE(vb::full_chroma("444"));
  // Just the exact text "444" counts; a trailing space is enough to lose full chroma.
  for (const char* other : {"420", "", "4:4:4", "444 "}) EXPECT_FALSE(vb::full_chroma(other)) << other;

  // Text that starts with "barcode" but isn't exactly "barcode_value" falls back to barcode, as
  // "barcodes" and "barcode_valuex" show. Letter case matters, so "Barcode" misses that prefix and
  // gives none, as does empty text.
  const std::pair<const char*, SplitMode> splits[] = {
      {"none", SplitMode::none},       {"blank", SplitMode::blank},
      {"barcode", SplitMode::barcode}, {"barcode_value", SplitMode::barcode_value},
      {"pages", SplitMode::pages},     {"barcodes", SplitMode::barcode},
      {"barcode_valuex", SplitMode::barcode}, {"Barcode", SplitMode::none},
      {"", SplitMode::none},
  };
  for (const auto& [text, mode] : splits) EXPECT_EQ(vb::split_mode(text), mode) << text;
  EXPECT_TRUE(vb::splits_at_barcodes(SplitMode::barcode));
  EXPECT_TRUE(vb::splits_at_barcodes(SplitMode::barcode_value));
  EXPECT_FALSE(vb::splits_at_barcodes(SplitMode::blank));
}

}  // namespace
