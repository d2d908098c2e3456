/*
 * Checks the readers of the smaller records kept inside the settings: stamp options, document
 * info, XML fields and barcode options. Each record reads from an object by key or from an array
 * by position, and whatever is left out keeps its default. The tables feed JSON through parse into
 * one reader and compare either the whole record or the exact error text. Several cases use values
 * of no known meaning, since these readers judge the JSON type, number range and array length.
 */
#include <gtest/gtest.h>

#include <limits>

#include "read_helpers.hpp"
#include "settings/barcode_options.hpp"
#include "settings/doc_info.hpp"
#include "settings/stamp_options.hpp"

namespace {

using namespace vb;
using vb::test::error_of;
using vb::test::parse;

TEST(StampOptions, EmptyFormsGiveTheDefaults) {
  // The defaults are spelled out one by one, because the comparisons further down use this same
  // record and would follow a changed default without failing.
  const StampOptions defaults = stamp_defaults();
  EXPECT_EQ(defaults.text, "");
  EXPECT_TRUE(defaults.date);
  EXPECT_EQ(defaults.date_format, "%d.%m.%Y");
  EXPECT_FALSE(defaults.time);
  EXPECT_EQ(defaults.time_format, "%H:%M");
  EXPECT_FALSE(defaults.counter);
  EXPECT_EQ(defaults.counter_start, 1u);
  EXPECT_EQ(defaults.counter_step, 1u);
  EXPECT_EQ(defaults.counter_digits, 4u);
  EXPECT_EQ(defaults.font, "");
  EXPECT_EQ(defaults.size, 12.0f);
  EXPECT_EQ(defaults.color, "#000000");
  EXPECT_FALSE(defaults.bold);
  EXPECT_FALSE(defaults.italic);
  EXPECT_EQ(defaults.position, "top_right");
  EXPECT_EQ(defaults.offset_mm, (std::array<float, 2>{10, 10}));
  EXPECT_EQ(defaults.rotation, 0u);
  EXPECT_EQ(defaults.sides, "both");
  // Keys match by exact letter case, so "Text" is an unknown key here and its number is skipped,
  // not refused as a bad string.
  for (const char* json : {"{}", "[]", R"({"Text": 5, "id": null})"}) {
    const auto stamp = read_stamp_options(parse(json));
    ASSERT_TRUE(stamp) << stamp.error();
    EXPECT_EQ(*stamp, defaults) << json;
  }
}

TEST(StampOptions, EveryFieldReadsInObjectAndArrayForm) {
  // Each value differs from its default, so a field that is skipped or read from the wrong key or
  // position shows up. Some are odd on purpose of the check: the spaces in " Eingang " stay, and
  // "middle", 45 and a step of 0 are stored as they come. 12.5 and 0.5 are exact in binary, so
  // comparing floats with == works.
  StampOptions expected;
  expected.text = " Eingang ";
  expected.date = false;
  expected.date_format = "%Y-%m-%d";
  expected.time = true;
  expected.time_format = "%H.%M";
  expected.counter = true;
  expected.counter_start = std::numeric_limits<std::uint64_t>::max();
  expected.counter_step = 0;
  expected.counter_digits = 25;
  expected.font = "/usr/share/fonts/x.ttf";
  expected.size = 12.5f;
  expected.color = "red";
  expected.bold = true;
  expected.italic = true;
  expected.position = "middle";
  expected.offset_mm = {-3, 0.5f};
  expected.rotation = 45;
  expected.sides = "front";
  // Positions follow the order of the assignments above, with offset_mm as a nested array in a
  // single position.
  const char* array = R"([" Eingang ", false, "%Y-%m-%d", true, "%H.%M", true, 18446744073709551615, 0, 25,
      "/usr/share/fonts/x.ttf", 12.5, "red", true, true, "middle", [-3, 0.5], 45, "front"])";
  const char* object = R"({"text": " Eingang ", "date": false, "date_format": "%Y-%m-%d", "time": true,
      "time_format": "%H.%M", "counter": true, "counter_start": 18446744073709551615, "counter_step": 0,
      "counter_digits": 25, "font": "/usr/share/fonts/x.ttf", "size": 12.5, "color": "red", "bold": true,
      "italic": true, "position": "middle", "offset_mm": [-3, 0.5], "rotation": 45, "sides": "front"})";
  for (const char* json : {array, object}) {
    const auto stamp = read_stamp_options(parse(json));
    ASSERT_TRUE(stamp) << stamp.error();
    EXPECT_EQ(*stamp, expected) << json;
  }
  // Two elements fill text and date; the other sixteen fields stay at their defaults.
  const auto short_array = read_stamp_options(parse(R"(["x", false])"));
  ASSERT_TRUE(short_array);
  EXPECT_EQ(short_array->text, "x");
  EXPECT_FALSE(short_array->date);
  EXPECT_EQ(short_array->size, 12.0f);
}

TEST(StampOptions, RejectionTexts) {
  // Integer fields refuse floats even when the value is whole, as in 90.0 or 1e3, and null doesn't
  // stand for a default. offset_mm needs exactly two numbers, with one message for too few and
  // another for too many. The long array holds 19 elements for 18 fields, and the length in the
  // message counts them all, not just the surplus.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"rotation": 90.0})", "invalid type: floating point `90.0`, expected u32"},
      {R"({"rotation": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"counter_start": 1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"counter_start": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"counter_step": 1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"font": null})", "invalid type: null, expected a string"},
      {R"({"bold": 0})", "invalid type: integer `0`, expected a boolean"},
      {R"({"offset_mm": [1]})", "invalid length 1, expected an array of length 2"},
      {R"({"offset_mm": []})", "invalid length 0, expected an array of length 2"},
      {R"({"offset_mm": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"offset_mm": 10})", "invalid type: integer `10`, expected an array of length 2"},
      {R"({"size": "12"})", "invalid type: string \"12\", expected f32"},
      {R"(["", true, "", false, "", false, 1, 1, 4, "", 12, "", false, false, "", [10, 10], 0, "both", 1])",
       "invalid length 19, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct StampOptions"},
  };
  for (const auto& [json, message] : cases) EXPECT_EQ(error_of(read_stamp_options(parse(json))), message) << json;
  // The pair reader is called directly here. The first number is fine, so the error comes from the
  // second element: a boolean is not taken as 1.
  EXPECT_EQ(error_of(read_float2(parse("[1, true]"))), "invalid type: boolean `true`, expected f32");
}

TEST(DocInfo, ObjectAndArrayForms) {
  // In the last row "Title" with a capital is skipped, so the title stays empty, while "author"
  // and "keywords" land in the second and fourth place whatever their order in the JSON.
  const std::pair<const char*, DocInfo> cases[] = {
      {"{}", {}},
      {"[]", {}},
      {R"(["Title"])", {"Title", "", "", ""}},
      {R"(["a", "b", "c", "d"])", {"a", "b", "c", "d"}},
      {R"({"keywords": "k", "Title": "skipped", "author": "me"})", {"", "me", "", "k"}},
  };
  for (const auto& [json, expected] : cases) {
    const auto info = read_doc_info(parse(json));
    ASSERT_TRUE(info) << json << ": " << info.error();
    EXPECT_EQ(*info, expected) << json;
  }
  EXPECT_EQ(error_of(read_doc_info(parse(R"(["a","b","c","d","e"])"))),
            "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(error_of(read_doc_info(parse(R"({"title": 1})"))), "invalid type: integer `1`, expected a string");
}

TEST(XmlFields, ListKeepsOrderAndTakesBothForms) {
  // An empty entry is kept as a field with two empty strings, so four entries in give four fields
  // out, and unknown keys such as "x" are skipped.
  const auto fields = read_xml_field_list(parse(R"([["Kunde", "4711"], {"name": "Art"}, [], {"value": "v", "x": 1}])"));
  ASSERT_TRUE(fields) << fields.error();
  const std::vector<Field> expected{{"Kunde", "4711"}, {"Art", ""}, {"", ""}, {"", "v"}};
  EXPECT_EQ(*fields, expected);
  const std::pair<const char*, const char*> cases[] = {
      {R"(["x"])", "invalid type: string \"x\", expected struct Field"},
      {R"([null])", "invalid type: null, expected struct Field"},
      {R"([["a", "b", "c"]])", "invalid length 3, expected fewer elements in array"},
      {R"([{"name": false}])", "invalid type: boolean `false`, expected a string"},
      {R"({"name": "a"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& [json, message] : cases) EXPECT_EQ(error_of(read_xml_field_list(parse(json))), message) << json;
}

TEST(BarcodeOptions, ObjectAndArrayForms) {
  // Format names are kept as written, so "NoSuchFormat" reads without an error. 4294967295 is the
  // largest u32 and must not wrap.
  const std::pair<const char*, BarcodeOptions> cases[] = {
      {"{}", {}},
      {"[]", {}},
      {R"({"formats": ["QRCode", "NoSuchFormat"], "max_dim": 4294967295})", {{"QRCode", "NoSuchFormat"}, 4294967295u}},
      {R"([["Code128"], 800])", {{"Code128"}, 800}},
  };
  for (const auto& [json, expected] : cases) {
    const auto options = read_barcode_options(parse(json));
    ASSERT_TRUE(options) << json << ": " << options.error();
    EXPECT_EQ(*options, expected) << json;
  }
  // A single format still has to be in a list, and one bad element fails the whole record.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"formats": "QRCode"})", "invalid type: string \"QRCode\", expected a sequence"},
      {R"({"formats": ["QRCode", 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"max_dim": -1})", "invalid value: integer `-1`, expected u32"},
      {R"([[], 1, 2])", "invalid length 3, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct BarcodeOptions"},
  };
  for (const auto& [json, message] : failures) {
    EXPECT_EQ(error_of(read_barcode_options(parse(json))), message) << json;
  }
}

}  // namespace
