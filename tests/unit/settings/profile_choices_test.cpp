/*
 * Checks how the choice texts of a scan profile turn into enum values, and what a text outside the
 * known ones means. Matching is by exact spelling and letter case, except for split modes, where
 * the start of the text counts. The tables go through file_type_named, split_mode and
 * decode_choice directly; the last test reads a whole profile from JSON and sees the same meanings
 * through its fields. There an unknown text is kept as it was sent while its meaning falls back.
 */
#include "settings/profile_choices.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/profile.hpp"

namespace {

using vb::FileFormat;
using vb::SplitMode;

// The name and the extension differ for some types: "tiff" gives "tif" and "jpeg" gives "jpg".
TEST(FileTypeNamed, EveryTypeAndTheFallback) {
  struct Case {
    const char* name;
    FileFormat format;
    const char* extension;
    // Tells pdf_ocr from pdf, which share their format and extension.
    bool text_layer;
    // Set for txt, rtf and docx.
    bool text_export;
    // Set for the image types jpeg, png and bmp, but not for tiff. Names that fall back to JPEG
    // get it as well, so an unknown type also yields a file for each page.
    bool file_per_page;
  };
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
  // The whole text has to be "444"; the trailing blank in "444 " is enough to fall back.
  EXPECT_TRUE(vb::full_chroma("444"));
  for (const char* other : {"420", "", "4:4:4", "444 "}) EXPECT_FALSE(vb::full_chroma(other)) << other;

  // A text that starts with "barcode" but is no known mode still splits at barcodes: "barcodes"
  // and "barcode_valuex" both give barcode. The letter case counts, so "Barcode" gives none.
  const std::pair<const char*, SplitMode> splits[] = {
      {"none", SplitMode::none},       {"blank", SplitMode::blank},
      {"barcode", SplitMode::barcode}, {"barcode_value", SplitMode::barcode_value},
      {"pages", SplitMode::pages},     {"barcodes", SplitMode::barcode},
      {"barcode_valuex", SplitMode::barcode}, {"Barcode", SplitMode::none},
      {"", SplitMode::none},
  };
  for (const auto& [text, mode] : splits) EXPECT_EQ(vb::split_mode(text), mode) << text;
  // Both barcode modes have to be covered here, since they share the splitting and differ in the
  // mode alone.
  EXPECT_TRUE(vb::splits_at_barcodes(SplitMode::barcode));
  EXPECT_TRUE(vb::splits_at_barcodes(SplitMode::barcode_value));
  EXPECT_FALSE(vb::splits_at_barcodes(SplitMode::blank));
}

// Every choice field's texts, compared exactly, and what any other text means.
template <typename Kind>
void expect_decoded(std::initializer_list<std::pair<const char*, Kind>> cases) {
  // The quotes make an empty text visible in the failure message.
  for (const auto& [text, kind] : cases) EXPECT_EQ(vb::decode_choice<Kind>(text), kind) << "\"" << text << "\"";
}

// The fallback differs from field to field, so each table ends with at least one text that is not
// a known choice. Colour and dropout have a separate value, other, for it; the remaining fields
// fall back to one of their regular choices. The Kind is spelled out in each call because it
// cannot be deduced from nested braces.
TEST(ProfileChoices, EveryFieldAndItsFallback) {
  using namespace vb;
  expect_decoded<ColourMode>({{"Auto", ColourMode::automatic}, {"RGB24", ColourMode::rgb24},
                              {"Grayscale8", ColourMode::grayscale8}, {"BlackAndWhite1", ColourMode::black_and_white1},
                              {"Halftone", ColourMode::halftone}, {"Sepia", ColourMode::other},
                              {"rgb24", ColourMode::other}, {"", ColourMode::other}});
  expect_decoded<Halftone>({{"errdiff", Halftone::error_diffusion}, {"bayer", Halftone::bayer},
                            {"Bayer", Halftone::error_diffusion}, {"", Halftone::error_diffusion}});
  expect_decoded<Background>({{"none", Background::none}, {"remove", Background::remove},
                              {"smooth", Background::smooth}, {"Remove", Background::none}});
  expect_decoded<Dropout>({{"none", Dropout::none}, {"red", Dropout::red}, {"green", Dropout::green},
                           {"blue", Dropout::blue}, {"Red", Dropout::other}, {"cyan", Dropout::other}});
  expect_decoded<StampSides>({{"both", StampSides::both}, {"front", StampSides::front}, {"back", StampSides::back},
                              {"Back", StampSides::both}, {"", StampSides::both}});
  // Agrees with full_chroma above: "4:4:4" is not "444" and means halved.
  expect_decoded<JpegChroma>({{"420", JpegChroma::halved}, {"444", JpegChroma::full}, {"4:4:4", JpegChroma::halved}});
  expect_decoded<ScanIntent>({{"Photo", ScanIntent::photo}, {"Document", ScanIntent::document},
                              {"photo", ScanIntent::document}, {"", ScanIntent::document}});
  // Whatever is not "simplex" scans both sides; only "short" turns the backs.
  expect_decoded<Sides>({{"simplex", Sides::simplex}, {"long", Sides::long_edge}, {"short", Sides::short_edge},
                         {"Simplex", Sides::long_edge}, {"", Sides::long_edge}});
  expect_decoded<EdgeFill>({{"white", EdgeFill::white}, {"black", EdgeFill::black}, {"Black", EdgeFill::white}});
  expect_decoded<TiffCompression>({{"lzw", TiffCompression::lzw}, {"deflate", TiffCompression::deflate},
                                   {"none", TiffCompression::none}, {"Deflate", TiffCompression::lzw},
                                   {"zip", TiffCompression::lzw}});
  // The fallback is any, not none, so a misspelt side such as "Front" does not switch the side
  // condition to none.
  expect_decoded<SplitSide>({{"none", SplitSide::none}, {"front", SplitSide::front}, {"back", SplitSide::back},
                             {"both", SplitSide::both}, {"any", SplitSide::any}, {"Front", SplitSide::any}});
  expect_decoded<SendTo>({{"folder", SendTo::folder}, {"email", SendTo::email}, {"Email", SendTo::folder}});
  // Texts that are not known, "ask" and "Overwrite" among them, mean counter, so a misspelt choice
  // does not end up replacing an existing file.
  expect_decoded<ExistingFile>({{"counter", ExistingFile::counter}, {"timestamp", ExistingFile::timestamp},
                                {"overwrite", ExistingFile::overwrite}, {"ask", ExistingFile::counter},
                                {"Overwrite", ExistingFile::counter}});
  expect_decoded<AfterSave>({{"none", AfterSave::none}, {"folder", AfterSave::folder}, {"file", AfterSave::file},
                             {"File", AfterSave::none}});
  expect_decoded<PdfChanges>({{"none", PdfChanges::none}, {"pages", PdfChanges::pages}, {"all", PdfChanges::all},
                              {"All", PdfChanges::none}});
  // "aes256" is not among the choices and is read as aes128, like any other unknown text in this
  // table.
  expect_decoded<PdfCipherChoice>({{"aes128", PdfCipherChoice::aes128}, {"rc4", PdfCipherChoice::rc4},
                                   {"RC4", PdfCipherChoice::aes128}, {"aes256", PdfCipherChoice::aes128}});
}

// A page size decodes to a rule and a paper. Auto, Max and Custom have rules of their own; a name
// such as A5 gives the rule named, and the paper then carries the measures.
TEST(ProfileChoices, PageSizes) {
  using vb::PaperRule;
  const std::pair<const char*, PaperRule> rules[] = {
      {"Auto", PaperRule::automatic}, {"Max", PaperRule::max}, {"Custom", PaperRule::custom}, {"A5", PaperRule::named}};
  for (const auto& [text, rule] : rules) EXPECT_EQ(vb::decode_choice<vb::PageSize>(text).rule, rule) << text;
  for (const vb::PaperSize& paper : vb::PAPER_SIZES) {
    // This text decodes to the rule max, checked above, and not to a named paper.
    if (paper.name == "Max") continue;
    const vb::PageSize size = vb::decode_choice<vb::PageSize>(paper.name);
    EXPECT_EQ(size.paper.name, paper.name);
    EXPECT_EQ(size.paper.width_mm, paper.width_mm) << paper.name;
  }
  // An unknown name, letter case included, is A4.
  for (const char* other : {"a4", "Folio", ""}) {
    const vb::PageSize size = vb::decode_choice<vb::PageSize>(other);
    // The rule is checked too, so that an unknown name is a fixed A4 and does not turn into
    // automatic or custom.
    EXPECT_EQ(size.rule, PaperRule::named) << other;
    EXPECT_EQ(size.paper.name, "A4") << other;
  }
}

// A profile keeps every choice text as sent, an unknown one too, and reads
// its meaning from the same field.
TEST(ProfileChoices, ReadingKeepsTheTextAndDecodesIt) {
  // Mixes known and unknown texts, at the top level and in the nested stamp and pdf_security
  // objects.
  const auto profile = vb::profile_from_value(nlohmann::json::parse(
      R"({"color": "Sepia", "sides": "short", "page_size": "Tabloid", "stamp": {"sides": "Back"},
          "pdf_security": {"changes": "pages", "cipher": "rc4"}})"));
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->color.text(), "Sepia");
  EXPECT_EQ(profile->color.kind(), vb::ColourMode::other);
  EXPECT_EQ(profile->sides.kind(), vb::Sides::short_edge);
  // Tabloid is 17 inches high, and 17 x 25.4 = 431.8 mm. The float literal matters: EXPECT_EQ
  // compares exactly, and the double 431.8 is a slightly different number.
  EXPECT_EQ(profile->page_size.kind().paper.height_mm, 431.8f);
  EXPECT_EQ(profile->stamp->sides.text(), "Back");
  EXPECT_EQ(profile->stamp->sides.kind(), vb::StampSides::both);
  EXPECT_EQ(profile->pdf_security->security.changes.kind(), vb::PdfChanges::pages);
  EXPECT_EQ(profile->pdf_security->security.cipher.kind(), vb::PdfCipherChoice::rc4);
  // Works on a copy, so the original stays available for the comparison. Assigning a text has to
  // renew the decoded meaning as well, from other for "Sepia" to halftone, and make the two
  // profiles unequal.
  vb::Profile changed = *profile;
  changed.color = "Halftone";
  EXPECT_EQ(changed.color.kind(), vb::ColourMode::halftone);
  EXPECT_FALSE(changed == *profile);
}

}  // namespace
