/*
 * Tests how a user's Profile and a scanner's Capabilities become a scan request, and how the same
 * profile becomes the options for processing the scanned image. Most tests start from
 * two_source_scanner, change the one capability or profile field under test, call build_request,
 * and then check the returned struct, the settings document inside it, or both. Sizes are in
 * three-hundredths of an inch whatever the scan resolution, so 148 mm is 1748 even in a 200 dpi
 * request. The input source that build_request settles on, not the one in the profile, is what
 * image_options_from_profile should be given afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "escl/scan_settings.hpp"
#include "settings/profile.hpp"
#include "support/scan_settings_document.hpp"

namespace vb {
namespace {

// Many expected values below rest on these numbers. 200 and 400 are equally far from 300, the
// feeder is longer than the platen (4200 against 3508), and adf_center makes narrow feeder pages
// get an X offset. Changing a value here shifts results in several tests.
Capabilities two_source_scanner() {
  Capabilities caps;
  caps.sources = {"Platen", "Feeder"};
  caps.duplex = true;
  caps.color_modes = {"RGB24", "Grayscale8"};
  caps.resolutions = {200, 400};
  caps.max = {{"Platen", {2550, 3508}}, {"Feeder", {2550, 4200}}};
  caps.adf_center = true;
  return caps;
}

// The element's text in the one-line document.
std::string element_text(const std::string& document, const std::string& name) {
  const std::string open = "<" + name + ">";
  // The tag must match exactly, without attributes, and the first occurrence in the document wins.
  const auto start = document.find(open);
  // The marker differs from an empty string, so an absent element and an empty one fail with
  // different messages.
  if (start == std::string::npos) return "<missing>";
  // If the closing tag is absent, end is npos and the length below becomes huge; substr then cuts
  // it to the rest of the document.
  const auto end = document.find("</" + name + ">", start);
  return document.substr(start + open.size(), end - start - open.size());
}

// The three choices that build_request makes itself show up together: a black-and-white profile is
// scanned in grey, 300 dpi becomes the listed 200, and lower-case "photo" does not count as the
// photo intent.
TEST(BuildRequest, WritesTheWholeDocumentForAGreyDuplexFeederScan) {
  Profile profile;
  profile.source = "Feeder";
  profile.sides = "long";
  profile.color = "BlackAndWhite1";
  profile.dropout = "none";
  profile.resolution = 300;
  profile.page_size = "A5";
  profile.intent = "photo";
  const ScanRequest request = build_request(profile, two_source_scanner());
  // The whole string is compared, so the order of the elements and the absence of whitespace are
  // pinned too, which the single-element checks in the other tests would not notice.
  EXPECT_EQ(request.settings, testing::a5_grey_duplex_settings);
  EXPECT_EQ(request.input_source, "Feeder");
  EXPECT_TRUE(request.duplex);
  EXPECT_EQ(request.resolution, 200u);
  EXPECT_FALSE(request.enlarged);
  EXPECT_FALSE(request.rotated);
  EXPECT_EQ(request.width, 1748u);
  EXPECT_EQ(request.height, 2480u);
}

// Matching the end of the document pins the extension's place as well: directly after the plain
// format and last before the closing tag.
TEST(BuildRequest, AddsTheFormatExtensionOnlyWhenTheScannerKnowsIt) {
  Capabilities caps = two_source_scanner();
  caps.format_ext = true;
  const std::string document = build_request(Profile{}, caps).settings;
  EXPECT_TRUE(document.ends_with("<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
                                 "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt></scan:ScanSettings>"));
}

TEST(BuildRequest, PicksTheSourceTheScannerHas) {
  Capabilities platen_only = two_source_scanner();
  platen_only.sources = {"Platen"};
  Profile profile;
  profile.source = "Feeder";
  profile.sides = "long";
  // The profile asks for a duplex feeder scan and caps.duplex is still true, but falling back to
  // the platen must also turn duplex off.
  const ScanRequest request = build_request(profile, platen_only);
  EXPECT_EQ(request.input_source, "Platen");
  EXPECT_FALSE(request.duplex);
  // Passing request.input_source matters: the profile still says "Feeder", while the image comes
  // from the platen.
  EXPECT_FALSE(image_options_from_profile(profile, 300, request.input_source).from_feeder);

  // With no sources listed there is nothing to check against, so even an unknown name goes through
  // unchanged.
  Capabilities no_sources;
  profile.source = "Camera";
  EXPECT_EQ(build_request(profile, no_sources).input_source, "Camera");
  EXPECT_EQ(element_text(build_request(profile, no_sources).settings, "pwg:InputSource"), "Camera");
}

// The first row meets all three conditions and the later ones break one at a time, except "short",
// which shows that either binding edge counts as two-sided.
TEST(BuildRequest, DuplexNeedsFeederSidesAndScanner) {
  struct Case {
    const char* source;
    const char* sides;
    bool scanner_duplex;
    const char* expected;
  };
  for (const Case& c : {Case{"Feeder", "long", true, "true"}, Case{"Feeder", "long", false, "false"},
                        Case{"Feeder", "short", true, "true"}, Case{"Feeder", "simplex", true, "false"},
                        Case{"Platen", "long", true, "false"}}) {
    Capabilities caps = two_source_scanner();
    caps.duplex = c.scanner_duplex;
    Profile profile;
    profile.source = c.source;
    profile.sides = c.sides;
    EXPECT_EQ(element_text(build_request(profile, caps).settings, "scan:Duplex"), c.expected)
        << c.source << " " << c.sides << " " << c.scanner_duplex;
  }
}

TEST(BuildRequest, AsksForGreyOnlyWhenNothingNeedsColour) {
  struct Case {
    const char* color;
    const char* dropout;
    bool scanner_grey;
    const char* expected;
  };
  for (const Case& c : {Case{"BlackAndWhite1", "none", true, "Grayscale8"},
                        Case{"BlackAndWhite1", "none", false, "RGB24"},
                        Case{"BlackAndWhite1", "red", true, "RGB24"}, Case{"Halftone", "none", true, "Grayscale8"},
                        Case{"Grayscale8", "none", true, "Grayscale8"}, Case{"Auto", "none", true, "RGB24"},
                        Case{"RGB24", "none", true, "RGB24"},
                        // Only the text "none" drops no colour: any other dropout text keeps the
                        // colour scan, though the processing then drops nothing.
                        Case{"Grayscale8", "None", true, "RGB24"}, Case{"Sepia", "none", true, "RGB24"}}) {
    Capabilities caps = two_source_scanner();
    // The scanner offers one-bit scans here, yet a black-and-white profile must still get RGB24:
    // the request falls back to colour, not to the scanner's own black and white.
    if (!c.scanner_grey) caps.color_modes = {"RGB24", "BlackAndWhite1"};
    Profile profile;
    profile.color = c.color;
    profile.dropout = c.dropout;
    EXPECT_EQ(element_text(build_request(profile, caps).settings, "scan:ColorMode"), c.expected)
        << c.color << " " << c.dropout << " " << c.scanner_grey;
  }
}

// For 300 with 200 and 400 listed, both are 100 away and 200 wins; with 150 and 600 the distances
// are 150 and 300, so 150 wins. An empty list leaves the wanted value as it is.
TEST(BuildRequest, TakesTheNearestListedResolutionAndTheLowerOnATie) {
  struct Case {
    std::uint32_t wanted;
    std::vector<std::uint32_t> listed;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{300, {200, 400}, 200}, Case{300, {150, 600}, 150}, Case{250, {200, 300}, 200},
                        Case{300, {}, 300}, Case{300, {300, 600}, 300}, Case{1200, {75, 600}, 600}}) {
    Capabilities caps = two_source_scanner();
    caps.resolutions = c.listed;
    Profile profile;
    profile.resolution = c.wanted;
    const ScanRequest request = build_request(profile, caps);
    EXPECT_EQ(request.resolution, c.expected) << c.wanted;
    EXPECT_EQ(element_text(request.settings, "scan:YResolution"), std::to_string(c.expected));
  }
}

TEST(BuildRequest, Regions) {
  struct Case {
    const char* name;
    const char* source;
    const char* page_size;
    std::optional<std::array<std::uint32_t, 2>> max;  // of the source; none: no entry
    std::uint32_t width, height;                     // request width and height
    std::uint32_t doc_width, doc_height, x_offset;
  };
  // A page is cut to its source's maximum, so Legal on the platen drops from 4200 to 3508. "Auto"
  // stays at 2550 by 4200 even where the maximum is longer, while "Max" takes the full maximum.
  // The offset halves the spare width: (2550 - 1748) / 2 = 401 for A5 in the feeder.
  const Case cases[] = {
      {"legal limited by the platen", "Platen", "Legal", std::array<std::uint32_t, 2>{2550, 3508}, 2550, 3508, 2550,
       3508, 0},
      {"a4 fits the platen", "Platen", "A4", std::array<std::uint32_t, 2>{2550, 3508}, 2480, 3508, 2480, 3508, 0},
      {"auto stops at legal", "Platen", "Auto", std::array<std::uint32_t, 2>{2550, 5100}, 2550, 4200, 2550, 4200, 0},
      {"max takes the whole area", "Platen", "Max", std::array<std::uint32_t, 2>{2550, 5100}, 2550, 5100, 2550, 5100,
       0},
      {"auto without a maximum", "Platen", "Auto", std::nullopt, 2550, 4200, 2550, 4200, 0},
      {"max without a maximum", "Platen", "Max", std::nullopt, 2550, 4200, 2550, 4200, 0},
      {"unknown size is a4", "Platen", "Folio", std::nullopt, 2480, 3508, 2480, 3508, 0},
      {"tabloid is known", "Platen", "Tabloid", std::nullopt, 3300, 5100, 3300, 5100, 0},
      {"a5 centred in the feeder", "Feeder", "A5", std::array<std::uint32_t, 2>{2550, 4200}, 1748, 2480, 1748, 2480,
       401},
      {"legal fills the feeder", "Feeder", "Legal", std::array<std::uint32_t, 2>{2550, 4200}, 2550, 4200, 2550, 4200,
       0},
      {"a5 on the platen is not centred", "Platen", "A5", std::array<std::uint32_t, 2>{2550, 3508}, 1748, 2480, 1748,
       2480, 0},
      {"no centring without a feeder maximum", "Feeder", "A5", std::nullopt, 1748, 2480, 1748, 2480, 0},
  };
  for (const Case& c : cases) {
    Capabilities caps = two_source_scanner();
    // Without clearing, the helper's own maxima would remain and the rows with no maximum would
    // test a limited source.
    caps.max.clear();
    if (c.max) caps.max[c.source] = *c.max;
    Profile profile;
    profile.source = c.source;
    profile.page_size = c.page_size;
    const ScanRequest request = build_request(profile, caps);
    EXPECT_EQ(request.width, c.width) << c.name;
    EXPECT_EQ(request.height, c.height) << c.name;
    EXPECT_EQ(element_text(request.settings, "pwg:Width"), std::to_string(c.doc_width)) << c.name;
    EXPECT_EQ(element_text(request.settings, "pwg:Height"), std::to_string(c.doc_height)) << c.name;
    EXPECT_EQ(element_text(request.settings, "pwg:XOffset"), std::to_string(c.x_offset)) << c.name;
  }
}

TEST(BuildRequest, CustomSizesAreAtLeastTenMillimetres) {
  // Empty capabilities give no minimum or maximum, so the results come from the conversion and the
  // ten-millimetre floor alone: 10 / 25.4 * 300 is 118 after rounding.
  Capabilities caps;
  Profile profile;
  profile.page_size = "Custom";
  // The f and u suffixes are needed: the elements of the braced list must all have the same tuple
  // type, or the loop does not compile.
  for (const auto& [w, h, ew, eh] : {std::tuple{5.0f, 5.0f, 118u, 118u}, std::tuple{std::nanf(""), 100.0f, 118u, 1181u},
                                     std::tuple{210.0f, 297.0f, 2480u, 3508u}}) {
    profile.custom_w = w;
    profile.custom_h = h;
    const ScanRequest request = build_request(profile, caps);
    EXPECT_EQ(request.width, ew) << w;
    EXPECT_EQ(request.height, eh) << h;
  }
}

// The document carries the raised size and the request keeps the wanted one. The card is 650 by
// 1004 and the minimum 1000 by 1000, so the width alone is raised.
TEST(BuildRequest, RaisesToTheMinimumAndRemembersTheWantedSize) {
  Capabilities caps = two_source_scanner();
  caps.adf_center = false;
  caps.min["Feeder"] = {1000, 1000};
  Profile profile;
  profile.page_size = "BusinessCard";
  const ScanRequest request = build_request(profile, caps);
  EXPECT_EQ(element_text(request.settings, "pwg:Width"), "1000");
  EXPECT_EQ(element_text(request.settings, "pwg:Height"), "1004");
  EXPECT_TRUE(request.enlarged);
  EXPECT_EQ(request.width, 650u);
  EXPECT_EQ(request.height, 1004u);
}

TEST(BuildRequest, RotatedFeedersGetWidthAndHeightSwapped) {
  Capabilities caps = two_source_scanner();
  caps.adf_rotated = true;
  Profile profile;
  profile.page_size = "A4";
  const ScanRequest request = build_request(profile, caps);
  EXPECT_TRUE(request.rotated);
  // A4 is 2480 by 3508. Swapped, it is 3508 wide, which the feeder's maximum cuts to 2550; the
  // height becomes 2480. No spare width is left, so the offset is 0 although centring is on.
  EXPECT_EQ(element_text(request.settings, "pwg:Width"), "2550");
  EXPECT_EQ(element_text(request.settings, "pwg:Height"), "2480");
  EXPECT_EQ(element_text(request.settings, "pwg:XOffset"), "0");
  profile.source = "Platen";
  EXPECT_FALSE(build_request(profile, caps).rotated);
}

// The comparison is case-sensitive, and any other text, even an empty one, falls back to
// "Document".
TEST(BuildRequest, IntentIsPhotoOnlyWhenSpelledSo) {
  Profile profile;
  for (const auto& [intent, expected] : {std::pair{"Photo", "Photo"}, std::pair{"photo", "Document"},
                                         std::pair{"Document", "Document"}, std::pair{"", "Document"}}) {
    profile.intent = intent;
    EXPECT_EQ(element_text(build_request(profile, two_source_scanner()).settings, "scan:Intent"), expected);
  }
}

TEST(PaperSizes, ConvertToTheScannersUnits) {
  const std::map<std::string_view, std::array<std::uint32_t, 2>> expected{
      {"A3", {3508, 4961}},         {"A4", {2480, 3508}},        {"A5", {1748, 2480}},      {"A6", {1240, 1748}},
      {"A7", {874, 1240}},          {"B4", {2953, 4169}},        {"JISB4", {3035, 4299}},   {"ISOB5", {2079, 2953}},
      {"JISB5", {2150, 3035}},      {"ISOB6", {1476, 2079}},     {"Letter", {2550, 3300}},  {"Legal", {2550, 4200}},
      {"Executive", {2176, 3150}},  {"Statement", {1650, 2550}}, {"Ledger", {3300, 5100}},  {"Tabloid", {3300, 5100}},
      {"USCheck", {826, 1800}},     {"Photo9x13", {1051, 1500}}, {"Photo10x15", {1205, 1795}},
      {"Photo13x18", {1500, 2102}}, {"Photo20x25", {2398, 3000}}, {"BusinessCard", {650, 1004}}, {"Max", {0, 0}},
  };
  // Equal sizes catch an entry dropped from the table, and at() below throws for a name missing
  // from the map, so a new paper size must be added here too.
  ASSERT_EQ(ESCL_PAPER_SIZES.size(), expected.size());
  for (const PaperSize& paper : ESCL_PAPER_SIZES) {
    const auto want = expected.at(paper.name);
    EXPECT_EQ(three_hundredths_of_inch(paper.width_mm), want[0]) << paper.name;
    EXPECT_EQ(three_hundredths_of_inch(paper.height_mm), want[1]) << paper.name;
  }
  // Converting a negative, NaN or too large float straight to an unsigned integer is undefined in
  // C++, so these inputs pin the range handling: 0 for the first two and the largest 32-bit value
  // for the last.
  EXPECT_EQ(three_hundredths_of_inch(-5), 0u);
  EXPECT_EQ(three_hundredths_of_inch(std::nanf("")), 0u);
  EXPECT_EQ(three_hundredths_of_inch(1e30f), 4294967295u);
}

TEST(ImageOptionsFromProfile, CarriesTheProfileAndTheScan) {
  Profile profile;
  profile.color = "BlackAndWhite1";
  profile.halftone = "bayer";
  profile.background = "remove";
  profile.dropout = "red";
  profile.edges = {1, 2, 3, 4};
  profile.brightness = -10;
  profile.contrast = 20;
  profile.blank_margin = 7;
  profile.blank_sensitivity = 80;
  profile.despeckle = true;
  profile.deskew = true;
  profile.intent = "Photo";
  profile.page_size = "Auto";
  profile.edge_fill = "black";
  profile.threshold = 140;
  // Resolution and source come from the arguments, not the profile, because the scanner may have
  // used others; hence dpi is 200 and from_feeder is false below.
  const ImageOptions options = image_options_from_profile(profile, 200, "Platen");
  EXPECT_EQ(options.color, ColourMode::black_and_white1);
  EXPECT_EQ(options.halftone, Halftone::bayer);
  EXPECT_EQ(options.background, Background::remove);
  EXPECT_EQ(options.dropout, Dropout::red);
  EXPECT_EQ(options.edges, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(options.brightness, -10);
  EXPECT_EQ(options.contrast, 20);
  EXPECT_EQ(options.dpi, 200.0f);
  EXPECT_EQ(options.blank_margin, 7.0f);
  EXPECT_EQ(options.blank_sensitivity, 80);
  // Neither blank-page removal nor splitting at blank pages has been set yet, so the test for
  // blank pages stays off.
  EXPECT_FALSE(options.blank_test);
  EXPECT_TRUE(options.despeckle);
  EXPECT_TRUE(options.deskew);
  EXPECT_FALSE(options.document_intent);
  EXPECT_TRUE(options.detect_size);
  EXPECT_FALSE(options.from_feeder);
  EXPECT_TRUE(options.black_edges);
  EXPECT_EQ(options.threshold, 140);

  // Either setting is enough to need the blank test: removing blank pages, or splitting at them.
  // Splitting at barcodes does not need it.
  for (const auto& [remove_blank, split, expected] :
       {std::tuple{true, "none", true}, std::tuple{false, "blank", true}, std::tuple{false, "barcode", false}}) {
    profile.remove_blank = remove_blank;
    profile.split = split;
    EXPECT_EQ(image_options_from_profile(profile, 300, "Feeder").blank_test, expected) << split;
  }
  EXPECT_TRUE(image_options_from_profile(Profile{}, 300, "Feeder").from_feeder);
  EXPECT_TRUE(image_options_from_profile(Profile{}, 300, "Feeder").document_intent);
}

}  // namespace
}  // namespace vb
