/*
 * Checks how an item record and two optional command arguments are read from JSON. The record
 * tests are tables: one pairs JSON text with the expected fields, the other with the exact error
 * text. The text passes through the parser and then the typed reader, so the failures listed here
 * come from the second step. The last test covers the argument readers, which treat null
 * differently from the record.
 */
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "shell/item.hpp"

namespace {

using vb::Item;

// The parse result is dereferenced unchecked, so `text` must be well-formed JSON; the returned
// error can then come only from the typed read.
vb::Result<Item> read_item(std::string_view text) { return vb::json_read::read<Item>(*vb::parse_json(text)); }

TEST(ItemRecord, ReadsObjectAndArrayForms) {
  struct Case {
    const char* json;
    std::uint32_t id;
    std::int32_t rot;
    std::optional<vb::Crop> crop;
    vb::Adjust adj;
  };
  // The array form is positional: id, rot, crop, adj. Trailing fields may be left off, so `[3,
  // 180]` is id 3 turned by 180 with no crop and a zero adj. Unknown keys such as `del` and `x`
  // are skipped, even with nested values. Crop fractions are not range-checked here: 2 and -1 come
  // through unchanged.
  const Case cases[] = {
      {R"({"id": 0})", 0, 0, std::nullopt, {0, 0}},
      {R"({"id": 5, "crop": null, "adj": [0, 0], "rot": 90, "del": true})", 5, 90, std::nullopt, {0, 0}},
      {R"({"id": 4294967295, "rot": -2147483648, "crop": [0, 0.5, 1, 0.5], "adj": [-100, 100]})", 4294967295u,
       INT32_MIN, vb::Crop{0, 0.5f, 1, 0.5f}, {-100, 100}},
      {R"({"id": 2, "x": {"deep": [1, 2]}, "adj": [2147483647, -2147483648]})", 2, 0, std::nullopt,
       {INT32_MAX, INT32_MIN}},
      {"[7]", 7, 0, std::nullopt, {0, 0}},
      {"[3, 180]", 3, 180, std::nullopt, {0, 0}},
      {"[3, 0, [0, 0, 1, 1], [10, -20]]", 3, 0, vb::Crop{0, 0, 1, 1}, {10, -20}},
      {"[3, 0, null]", 3, 0, std::nullopt, {0, 0}},
      {R"({"id": 1, "crop": [0.1, 1e-3, 2, -1]})", 1, 0, vb::Crop{0.1f, 0.001f, 2, -1}, {0, 0}},
  };
  for (const Case& c : cases) {
    const auto item = read_item(c.json);
    // Stops at the first failed read, because the lines below dereference the result.
    ASSERT_TRUE(item) << c.json << ": " << item.error();
    EXPECT_EQ(item->id, c.id) << c.json;
    EXPECT_EQ(item->rot, c.rot) << c.json;
    EXPECT_EQ(item->crop, c.crop) << c.json;
    EXPECT_EQ(item->adj, c.adj) << c.json;
  }
}

TEST(ItemRecord, RefusesValuesThatDoNotFit) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Whole-valued floats such as 3.0 are still refused for integer fields, and 4294967296 is one
  // past the u32 maximum. Arrays that are too short name the wanted length, while those that are
  // too long ask for fewer elements. A null `adj` is an error in a record, although a null `crop`
  // is not.
  const Case cases[] = {
      {R"({"rot": 90})", "missing field `id`"},
      {R"({"id": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"id": 3.0})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"id": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id": "1"})", "invalid type: string \"1\", expected u32"},
      {R"({"id": 5, "adj": null})", "invalid type: null, expected an array of length 2"},
      {R"({"id": 5, "adj": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"id": 5, "adj": [1]})", "invalid length 1, expected an array of length 2"},
      {R"({"id": 5, "adj": [1, 0.5]})", "invalid type: floating point `0.5`, expected i32"},
      {R"({"id": 5, "adj": [2147483648, 0]})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"id": 5, "crop": [0, 0, 1]})", "invalid length 3, expected an array of length 4"},
      {R"({"id": 5, "crop": [0, 0, 1, 1, 1]})", "invalid length 5, expected fewer elements in array"},
      {R"({"id": 5, "crop": [0, "0", 1, 1]})", "invalid type: string \"0\", expected f32"},
      {R"({"id": 5, "crop": true})", "invalid type: boolean `true`, expected an array of length 4"},
      {R"({"id": 5, "rot": 1.0})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"id": 5, "rot": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {"[]", "invalid length 0, expected struct Item with 4 elements"},
      {"[3, 0, null, [0, 0], 1]", "invalid length 5, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct Item"},
      {"null", "invalid type: null, expected struct Item"},
  };
  for (const Case& c : cases) {
    const auto item = read_item(c.json);
    ASSERT_FALSE(item) << c.json;
    EXPECT_EQ(item.error(), c.message) << c.json;
  }
}

TEST(ItemRecord, CommandArgumentsTakeAbsentOrNullAsNone) {
  const auto args = [](std::string_view text) { return *vb::parse_json(text); };
  // The outer `*` opens the result, which leaves an optional to compare: success with no value is
  // distinct from an error.
  EXPECT_EQ(*vb::read_crop_argument(args(R"({"id": 1})")), std::nullopt);
  EXPECT_EQ(*vb::read_crop_argument(args(R"({"crop": null})")), std::nullopt);
  EXPECT_EQ(*vb::read_crop_argument(args(R"({"crop": [0, 0.5, 1, 0.5]})")), (vb::Crop{0, 0.5f, 1, 0.5f}));
  EXPECT_EQ(*vb::read_adjust_argument(args(R"({"id": 1})")), std::nullopt);
  EXPECT_EQ(*vb::read_adjust_argument(args(R"({"adj": null})")), std::nullopt);
  EXPECT_EQ(*vb::read_adjust_argument(args(R"({"adj": [10, -5]})")), (vb::Adjust{10, -5}));
  // A value that is present but malformed is reported, not taken as none.
  EXPECT_EQ(vb::read_crop_argument(args(R"({"crop": [0, 0, 1]})")).error(),
            "invalid length 3, expected an array of length 4");
  EXPECT_EQ(vb::read_adjust_argument(args(R"({"adj": [1, 2, 3]})")).error(),
            "invalid length 3, expected fewer elements in array");
}

}  // namespace
