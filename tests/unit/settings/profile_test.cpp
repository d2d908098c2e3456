/*
 * Pins down how a Profile is read from JSON, either as an object keyed by field name or as an
 * array in declaration order. The key table, the defaults and the changed values are three
 * parallel lists of 44 entries, and as_object joins the first with either of the others so that
 * both forms can be compared with the same expected Profile. The remaining cases cover what is
 * tolerated, such as short arrays and unknown keys, and what is rejected, with the exact error
 * text. Adding or moving a field means updating all the parallel lists together, including the
 * null texts further down.
 */
#include "settings/profile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "settings/readers.hpp"
#include "read_helpers.hpp"

namespace {

using namespace vb;
using vb::test::error_of;
using vb::test::parse;

// The position of a key is its index in the array form and the number profile_field_index must
// return, so the order here is part of the check.
constexpr std::array<std::string_view, 44> keys{
    "intent",       "sides",          "page_size",       "custom_w",      "custom_h",
    "deskew",       "source",         "color",           "halftone",      "threshold",
    "brightness",   "contrast",       "background",      "dropout",       "despeckle",
    "resolution",   "remove_blank",   "blank_sensitivity", "blank_margin", "edges",
    "edge_fill",    "merge_duplex",   "file_type",       "quality",       "chroma",
    "tiff_compression", "separate_pages", "split",       "split_pages",   "split_side",
    "send_to",      "folder",         "on_exists",       "after_save",    "pdf_info",
    "pdf_security", "pdfa",           "xml_sidecar",     "xml_fields",    "barcode",
    "barcode_drop_separator", "barcode_filename", "stamp", "destinations"};

// The documented default of every field, in declaration order.
const char* const defaults_array = R"([
  "Document", "simplex", "A4", 210, 297, false, "Feeder", "RGB24", "errdiff", 0,
  0, 0, "none", "none", false, 300, false, 50, 5, [0, 0, 0, 0],
  "white", false, "pdf", 85, "420", "lzw", false, "none", 1, "any",
  "folder", "", "counter", "none", {"title": "", "author": "", "subject": "", "keywords": ""},
  null, false, false, [], {"formats": [], "max_dim": 0}, false, false, null, []])";

// A value other than the default for every field.
const char* const changed_array = R"([
  "Photo", "long", "Custom", 100.5, -5.5, true, "Platen", "Halftone", "bayer", 128,
  -100, 2147483647, "remove", "red", true, 600, true, 1, 40, [1, 2.5, 3, -4],
  "black", true, "docx", 255, "444", "none", true, "pages", 4294967295, "back",
  "email", "/srv/scans", "overwrite", "file", ["T", "A", "S", "K"],
  {"user_password_secret": "p.d.user", "cipher": "rc4"}, true, true,
  [["n", "v"], {"name": "only"}], {"formats": ["QRCode"], "max_dim": 1200},
  true, true, ["hi", false], [{"type": "mail"}, ["folder", "Scans"]]])";

// The Profile that changed_array must produce. The two are kept by hand and have to be changed
// together.
Profile changed_profile() {
  Profile p;
  p.intent = "Photo";
  p.sides = "long";
  p.page_size = "Custom";
  p.custom_w = 100.5f;
  // Negative sizes are accepted: reading checks only type and range, not whether a value makes
  // sense.
  p.custom_h = -5.5f;
  p.deskew = true;
  p.source = "Platen";
  p.color = "Halftone";
  p.halftone = "bayer";
  p.threshold = 128;
  p.brightness = -100;
  // The largest i32. Likewise 255 for quality and 4294967295 for split_pages are the upper ends of
  // u8 and u32, so a narrower conversion would show up.
  p.contrast = 2147483647;
  p.background = "remove";
  p.dropout = "red";
  p.despeckle = true;
  p.resolution = 600;
  p.remove_blank = true;
  p.blank_sensitivity = 1;
  p.blank_margin = 40;
  p.edges = {1, 2.5f, 3, -4};
  p.edge_fill = "black";
  p.merge_duplex = true;
  p.file_type = "docx";
  p.quality = 255;
  p.chroma = "444";
  p.tiff_compression = "none";
  p.separate_pages = true;
  p.split = "pages";
  p.split_pages = 4294967295u;
  p.split_side = "back";
  p.send_to = "email";
  p.folder = "/srv/scans";
  p.on_exists = "overwrite";
  p.after_save = "file";
  // Given as a plain array in the JSON, which shows that nested structs also accept the positional
  // form, here in the order title, author, subject, keywords.
  p.pdf_info = {"T", "A", "S", "K"};
  PdfSecurity security;
  security.user_password_secret = "p.d.user";
  // In the JSON "cipher" sits beside "user_password_secret" in one flat object, while in memory it
  // belongs to the nested security member.
  security.security.cipher = "rc4";
  p.pdf_security = security;
  p.pdfa = true;
  p.xml_sidecar = true;
  // The second field is written as {"name": "only"}, so its absent value reads as an empty text.
  p.xml_fields = {{"n", "v"}, {"only", ""}};
  p.barcode = {{"QRCode"}, 1200};
  p.barcode_drop_separator = true;
  p.barcode_filename = true;
  StampOptions stamp;
  // The JSON holds just ["hi", false]; text and date are the first two stamp fields and the others
  // keep their defaults.
  stamp.text = "hi";
  stamp.date = false;
  p.stamp = stamp;
  // ["folder", "Scans"] leaves out the rule for existing files, so rename is the default expected
  // here. The mail entry is in object form and the folder entry in array form, with the type as
  // first element.
  p.destinations = {Mail{}, Folder{"Scans", OnExists::rename}};
  return p;
}

// The same values as an object keyed by field name.
Json as_object(const Json& array) {
  Json object = Json::object();
  // Pairs element i with key i. The array needs at least 44 elements, because at() throws past the
  // end.
  for (std::size_t i = 0; i < keys.size(); ++i) object[std::string(keys[i])] = array.at(i);
  return object;
}

TEST(Profile, KeyTableFollowsDeclarationOrder) {
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(profile_field_index(keys[i]), i) << keys[i];
  // Lookup is exact: another letter case, a trailing space or a key that is no Profile field gives
  // 44, one past the last index.
  for (const char* other : {"Intent", "DESTINATIONS", "id", "name", "", "intent "}) {
    EXPECT_EQ(profile_field_index(other), 44u) << other;
  }
}

// An empty object, an empty array and both forms with every default spelled out have to give the
// same Profile, which ties defaults_array to profile_defaults.
TEST(Profile, EmptyFormsAndWrittenDefaultsAllGiveTheDefaults) {
  const Profile defaults = profile_defaults();
  EXPECT_FALSE(defaults.deskew);
  EXPECT_EQ(defaults.resolution, 300u);
  EXPECT_FALSE(defaults.pdf_security);
  EXPECT_FALSE(defaults.stamp);
  const Json written = parse(defaults_array);
  // Guards the literal itself: with an element missing, the array form would still pass, because
  // short arrays are filled up with defaults.
  ASSERT_EQ(written.size(), 44u);
  for (const Json& value : {parse("{}"), parse("[]"), written, as_object(written)}) {
    const auto profile = profile_from_value(value);
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(*profile, defaults) << value.dump();
  }
}

TEST(Profile, EveryFieldReadsInObjectAndArrayForm) {
  const Json array = parse(changed_array);
  // A missing element would otherwise appear only as a puzzling mismatch or as an exception in
  // as_object.
  ASSERT_EQ(array.size(), 44u);
  for (const Json& value : {array, as_object(array)}) {
    const auto profile = profile_from_value(value);
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(*profile, changed_profile()) << value.dump();
  }
}

// One element sets field 0 and leaves the other 43 at their defaults.
TEST(Profile, ShortArraysKeepTheRemainingDefaults) {
  const auto photo = profile_from_value(parse(R"(["Photo"])"));
  ASSERT_TRUE(photo) << photo.error();
  Profile expected;
  expected.intent = "Photo";
  EXPECT_EQ(*photo, expected);
}

// Unknown keys are skipped without looking at their values. "Resolution": "high" would be a type
// error under the lower-case key, yet here it is ignored, and "DESKEW": true leaves deskew false.
// Only "color" is a known key in this object.
TEST(Profile, FrontEndKeysAndOtherLetterCaseAreSkippedUnexamined) {
  const auto profile = profile_from_value(parse(R"({
    "id": {"deep": [null]}, "name": null, "icon": 3, "hidden": "yes", "name_prefix": [],
    "name_date": 1.5, "name_time": {}, "show_viewer": null, "ocr_langs": ["deu"],
    "Resolution": "high", "DESKEW": true, "color": "Sepia"})"));
  ASSERT_TRUE(profile) << profile.error();
  Profile expected;
  expected.color = "Sepia";  // texts are never checked against the offered values
  EXPECT_EQ(*profile, expected);
}

// 95 replaces 10 and there is no error for the repeated key.
TEST(Profile, AKeyWrittenTwiceTakesTheLastValue) {
  const auto profile = profile_from_value(parse(R"({"quality": 10, "quality": 95})"));
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->quality, 95);
}

// Two kinds of failure are kept apart. A wrong JSON type is an "invalid type", and that includes a
// floating point number for an integer field even when it is whole, like 300.0 or 1e3. An integer
// outside the range is an "invalid value", such as 256 for a u8. Only the first failure is
// reported: in the object with three keys, "Zoom" is unknown and skipped, "brightness" fails, and
// the -1 under "threshold" is never mentioned.
TEST(Profile, RejectionTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("Photo")", "invalid type: string \"Photo\", expected struct Profile"},
      {"null", "invalid type: null, expected struct Profile"},
      {"true", "invalid type: boolean `true`, expected struct Profile"},
      {"7", "invalid type: integer `7`, expected struct Profile"},
      // Keys are visited in byte order: "Zoom" < "brightness" < "threshold".
      {R"({"threshold":-1,"brightness":"x","Zoom":null})", "invalid type: string \"x\", expected i32"},
      {R"({"resolution":300.0})", "invalid type: floating point `300.0`, expected u32"},
      {R"({"resolution":1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"resolution":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"split_pages":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"quality":256})", "invalid value: integer `256`, expected u8"},
      {R"({"quality":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"threshold":12.5})", "invalid type: floating point `12.5`, expected u8"},
      {R"({"brightness":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"contrast":18446744073709551615})", "invalid value: integer `18446744073709551615`, expected i32"},
      {R"({"custom_w":"210"})", "invalid type: string \"210\", expected f32"},
      {R"({"deskew":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"folder":null})", "invalid type: null, expected a string"},
      {R"({"pdf_info":null})", "invalid type: null, expected struct DocInfo"},
      {R"({"pdf_info":"x"})", "invalid type: string \"x\", expected struct DocInfo"},
      {R"({"barcode":null})", "invalid type: null, expected struct BarcodeOptions"},
      {R"({"edges":null})", "invalid type: null, expected an array of length 4"},
      {R"({"xml_fields":null})", "invalid type: null, expected a sequence"},
      {R"({"destinations":null})", "invalid type: null, expected a sequence"},
      {R"({"destinations":{}})", "invalid type: map, expected a sequence"},
      {R"({"pdf_security":[]})", "invalid type: sequence, expected struct PdfSecurity"},
      {R"({"pdf_security":false})", "invalid type: boolean `false`, expected struct PdfSecurity"},
      {R"({"stamp":"x"})", "invalid type: string \"x\", expected struct StampOptions"},
      {R"({"edges":[1,2,3]})", "invalid length 3, expected an array of length 4"},
      {R"({"edges":[1,2,3,4,5]})", "invalid length 5, expected fewer elements in array"},
      {R"({"edges":[1,"2",3,4]})", "invalid type: string \"2\", expected f32"},
      {R"({"xml_fields":["name"]})", "invalid type: string \"name\", expected struct Field"},
      {R"({"destinations":[{"type":"mail"},{"path":"x"}]})", "missing field `type`"},
      {R"({"stamp":{"rotation":90.0}})", "invalid type: floating point `90.0`, expected u32"},
  };
  // An input that is wrongly accepted shows as "<accepted>" in the comparison instead of stopping
  // the loop.
  for (const auto& [json, message] : cases) EXPECT_EQ(error_of(profile_from_value(parse(json))), message) << json;
}

// Replaces one default at a time by null, so each position must name the type it expects. In the
// array form a null is a value to be read and not a request for the default.
TEST(Profile, ArrayFormAcceptsNullOnlyForPdfSecurityAndStamp) {
  // The wanted text of a null at each position.
  constexpr std::array<std::string_view, 44> wanted{
      "a string", "a string", "a string", "f32", "f32", "a boolean", "a string", "a string", "a string", "u8",
      "i32", "i32", "a string", "a string", "a boolean", "u32", "a boolean", "u8", "f32", "an array of length 4",
      "a string", "a boolean", "a string", "u8", "a string", "a string", "a boolean", "a string", "u32", "a string",
      "a string", "a string", "a string", "a string", "struct DocInfo", "", "a boolean", "a boolean", "a sequence",
      "struct BarcodeOptions", "a boolean", "a boolean", "", "a sequence"};
  const Json defaults = parse(defaults_array);
  for (std::size_t i = 0; i < 44; ++i) {
    Json value = defaults;
    value[i] = nullptr;
    const auto profile = profile_from_value(value);
    // Positions 35 and 42 are pdf_security and stamp, the two optional fields. Null means absent
    // there, which is also their default, so the result equals the plain defaults. Their entries
    // in wanted are placeholders that are not compared.
    if (i == 35 || i == 42) {
      ASSERT_TRUE(profile) << i << ": " << profile.error();
      EXPECT_EQ(*profile, profile_defaults());
    } else {
      EXPECT_EQ(error_of(profile), "invalid type: null, expected " + std::string(wanted[i])) << i;
    }
  }
}

// The 44 defaults plus one more make 45. The surplus is an error, unlike a shortfall, which is
// filled with defaults.
TEST(Profile, ArrayLongerThanTheFieldsFails) {
  Json value = parse(defaults_array);
  value.push_back("extra");
  EXPECT_EQ(error_of(profile_from_value(value)), "invalid length 45, expected fewer elements in array");
  // A bad element is reported before the length.
  value[0] = 1;
  // Both faults are present now. Elements are read in order, so element 0 fails before the surplus
  // is noticed.
  EXPECT_EQ(error_of(profile_from_value(value)), "invalid type: integer `1`, expected a string");
}

// Converting a double outside the float range with a plain cast is undefined in C++, so the reader
// has to handle it. 1e300 and -1e39 lie beyond the range and become the infinities, 1e-50 is too
// small and becomes 0, and 3.4028235e38 rounds to the largest float instead of overflowing. The
// whole number 210 is accepted for a float field.
TEST(Profile, FloatsConvertWithoutUndefinedBehaviour) {
  const auto profile = profile_from_value(
      parse(R"({"custom_w": 210, "custom_h": 1e300, "blank_margin": -1e39, "edges": [1e-50, -0.0, 3.4028235e38, 0.1]})"));
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->custom_w, 210.0f);
  EXPECT_EQ(profile->custom_h, std::numeric_limits<float>::infinity());
  EXPECT_EQ(profile->blank_margin, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(profile->edges[0], 0.0f);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(profile->edges[1]));
  EXPECT_EQ(profile->edges[2], std::numeric_limits<float>::max());
  EXPECT_EQ(profile->edges[3], 0.1f);
}

TEST(Profile, ReadableAsACommandArgument) {
  const Json arguments = parse(R"({"device": "x", "profile": {"resolution": 150}})");
  // Reads the Profile from beneath one key of an argument object. The neighbouring "device" has no
  // influence on it.
  const auto profile = json_read::read_key<Profile>(arguments, "profile");
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->resolution, 150u);
  // read_float4 gives the same length text here as the "edges" field does inside a Profile.
  EXPECT_EQ(error_of(read_float4(parse("[0.1, 0.2, 0.5]"))), "invalid length 3, expected an array of length 4");
}

}  // namespace
