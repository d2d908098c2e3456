/*
 * Tests the typed reader that turns parsed JSON into C++ values or an exact error text. Records
 * and enums are described by trait specialisations holding their names and fields, and read<T>
 * follows these through the JSON. The specialisations stand outside the unnamed namespaces because
 * they belong to a template of vb::json_read, and they must come before the first read that uses
 * them. Most cases go through two helpers, one that parses the text and one that reduces the
 * outcome to a string.
 */
#include "core/json_read.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace {

using namespace vb;
using namespace vb::json_read;

enum class OnExistsRule { overwrite, rename };
enum class Security3 { starttls, tls, none };

struct Sample {
  std::string name = "default";
  bool flag = false;
  std::uint16_t level = 7;
  float scale = 1.5f;
  std::optional<std::string> note;
};

struct NeedsId {
  std::uint32_t id = 0;
  std::int32_t rot = 0;
};

struct NoArray {
  std::string user;
};

}  // namespace

template <>
struct vb::json_read::EnumTraits<OnExistsRule> {
  // Listed in the order of the enumerators: "rename" at index 1 reads back as
  // OnExistsRule::rename, whose value is 1.
  static constexpr std::array<std::string_view, 2> names{"overwrite", "rename"};
};
template <>
struct vb::json_read::EnumTraits<Security3> {
  static constexpr std::array<std::string_view, 3> names{"starttls", "tls", "none"};
};
template <>
struct vb::json_read::RecordTraits<Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr bool array_form = true;
  // The order here is the position in the array form: ["x",true,3,210,null] fills name, flag,
  // level, scale and note in turn. The object form goes by key instead.
  static constexpr auto fields = std::to_array<Field<Sample>>({
      field<&Sample::name>("name"),
      field<&Sample::flag>("flag"),
      field<&Sample::level>("level"),
      field<&Sample::scale>("scale"),
      field<&Sample::note>("note"),
  });
};
template <>
struct vb::json_read::RecordTraits<NeedsId> {
  static constexpr std::string_view name = "NeedsId";
  static constexpr bool array_form = true;
  // The true marks id as required: {"rot":1} and [] both fail with "missing field `id`", while a
  // rot left out is no error.
  static constexpr auto fields = std::to_array<Field<NeedsId>>({
      field<&NeedsId::id>("id", true),
      field<&NeedsId::rot>("rot"),
  });
};
template <>
struct vb::json_read::RecordTraits<NoArray> {
  // Messages take the name from here and not from the C++ type, so the cases below expect "struct
  // PdfSecurity".
  static constexpr std::string_view name = "PdfSecurity";
  // With false, a JSON array is refused as a wrong type instead of being read by position.
  static constexpr bool array_form = false;
  static constexpr auto fields = std::to_array<Field<NoArray>>({field<&NoArray::user>("user")});
};

namespace {

// The result is dereferenced unchecked, so callers may pass only text that parse_json accepts.
Json parse(const char* text) { return *parse_json(text); }

template <class T>
std::string error_of(const char* text) {
  // A read that succeeds gives a marker text, so a case that should have failed shows a plain
  // mismatch and error() is not asked of a success.
  const auto result = read<T>(parse(text));
  return result ? std::string("<accepted>") : result.error();
}

struct MessageCase {
  const char* json;
  // Points at one instance of error_of, which lets a single table hold cases for different target
  // types.
  std::string (*reader)(const char*);
  const char* message;
};

TEST(JsonRead, MessageForms) {
  // A whole number out of range is an invalid value, but one written with a fraction or exponent
  // is an invalid type: 65536 fails u16 by its size, 22.0 by its kind although it is whole. A
  // short fixed array names the wanted length, a long one asks for fewer elements.
  const MessageCase cases[] = {
      {"256", &error_of<std::uint8_t>, "invalid value: integer `256`, expected u8"},
      {"-1", &error_of<std::uint16_t>, "invalid value: integer `-1`, expected u16"},
      {"65536", &error_of<std::uint16_t>, "invalid value: integer `65536`, expected u16"},
      {"22.0", &error_of<std::uint16_t>, "invalid type: floating point `22.0`, expected u16"},
      {"\"22\"", &error_of<std::uint16_t>, "invalid type: string \"22\", expected u16"},
      {"300.0", &error_of<std::uint32_t>, "invalid type: floating point `300.0`, expected u32"},
      {"1e3", &error_of<std::uint32_t>, "invalid type: floating point `1000.0`, expected u32"},
      {"\"x\"", &error_of<std::int32_t>, "invalid type: string \"x\", expected i32"},
      {"2147483648", &error_of<std::int32_t>, "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", &error_of<std::int32_t>, "invalid value: integer `-2147483649`, expected i32"},
      {"null", &error_of<std::string>, "invalid type: null, expected a string"},
      {"1", &error_of<bool>, "invalid type: integer `1`, expected a boolean"},
      {"\"a\\\"b\\n\"", &error_of<bool>, "invalid type: string \"a\\\"b\\n\", expected a boolean"},
      {"true", &error_of<float>, "invalid type: boolean `true`, expected f32"},
      {"[]", &error_of<NoArray>, "invalid type: sequence, expected struct PdfSecurity"},
      {"\"Photo\"", &error_of<Sample>, "invalid type: string \"Photo\", expected struct Sample"},
      {"[1,2,3]", &error_of<std::array<float, 4>>, "invalid length 3, expected an array of length 4"},
      {"[1,2,3,4,5]", &error_of<std::array<float, 4>>, "invalid length 5, expected fewer elements in array"},
      {"[1,2,3]", &error_of<std::array<float, 2>>, "invalid length 3, expected fewer elements in array"},
      {"[1,\"a\"]", &error_of<std::array<float, 2>>, "invalid type: string \"a\", expected f32"},
      {"{}", &error_of<std::array<float, 2>>, "invalid type: map, expected an array of length 2"},
      {"null", &error_of<std::vector<std::string>>, "invalid type: null, expected a sequence"},
      {"[\"a\",3]", &error_of<std::vector<std::string>>, "invalid type: integer `3`, expected a string"},
      {"\"TLS\"", &error_of<Security3>, "unknown variant `TLS`, expected one of `starttls`, `tls`, `none`"},
      {"\"counter\"", &error_of<OnExistsRule>, "unknown variant `counter`, expected `overwrite` or `rename`"},
      {"{}", &error_of<OnExistsRule>, "invalid value: map, expected map with a single key"},
      {"{\"rename\":null,\"overwrite\":null}", &error_of<OnExistsRule>,
       "invalid value: map, expected map with a single key"},
      {"null", &error_of<OnExistsRule>, "invalid type: null, expected string or map"},
      {"{\"rot\":1}", &error_of<NeedsId>, "missing field `id`"},
      {"[]", &error_of<NeedsId>, "missing field `id`"},
      {"[\"a\",true,1,2,null,5]", &error_of<Sample>, "invalid length 6, expected fewer elements in array"},
      {"[\"a\",1]", &error_of<Sample>, "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reader(c.json), c.message) << c.json;
}

TEST(JsonRead, FoundFloatSpelling) {
  // 18446744073709551616 is one above the largest 64-bit unsigned integer, so it is held as a
  // floating point number; its spelling gains ".0" while 1e16 keeps the exponent.
  const std::pair<const char*, const char*> cases[] = {
      {"300.0", "300.0"}, {"1e300", "1e300"},   {"-0.0", "-0.0"},     {"0.1", "0.1"},
      {"1.5e-7", "1.5e-7"}, {"85.5", "85.5"},   {"1e16", "1e16"},     {"18446744073709551616", "18446744073709551616.0"}, {"1e21", "1e21"},
  };
  for (const auto& [json, spelled] : cases) {
    EXPECT_EQ(describe(parse(json)), std::string("floating point `") + spelled + "`") << json;
  }
}

TEST(JsonRead, ObjectFormVisitsKeysInByteOrderAndSkipsUnknown) {
  // "Zeta" < "level" < "name" in byte order: the faulty level is reported first.
  EXPECT_EQ(error_of<Sample>(R"({"name":5,"level":-1,"Zeta":null})"), "invalid value: integer `-1`, expected u16");
  // NAME holds a number where a string would be wanted, yet gives no error: the value of a skipped
  // key is not checked.
  const auto sample = read<Sample>(parse(R"({"NAME":5,"flag":true,"extra":{"deep":[1]},"level":1,"level":65535})"));
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->name, "default");  // other letter case is skipped
  EXPECT_TRUE(sample->flag);
  EXPECT_EQ(sample->level, 65535);  // a key written twice: the last counts
  EXPECT_EQ(sample->scale, 1.5f);
}

TEST(JsonRead, ArrayFormFillsDefaultsAndAcceptsNullForOptionals) {
  const auto sample = read<Sample>(parse(R"(["x",true,3,210,null])"));
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->name, "x");
  EXPECT_EQ(sample->scale, 210.0f);
  EXPECT_FALSE(sample->note);
  // An empty array is accepted because no field of Sample is required; level keeps its initialiser
  // 7.
  const auto empty = read<Sample>(parse("[]"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->level, 7);
}

TEST(JsonRead, NumbersAtTheEdges) {
  // The largest 64-bit value has no exact double, so this passes only if integers do not go
  // through floating point.
  EXPECT_EQ(*read<std::uint64_t>(parse("18446744073709551615")), 18446744073709551615ull);
  EXPECT_EQ(*read<std::int32_t>(parse("-2147483648")), INT32_MIN);
  // 1e300 fits a double but not a float; the result is an infinity rather than an error.
  EXPECT_TRUE(std::isinf(*read<float>(parse("1e300"))));
  EXPECT_TRUE(std::isinf(*read<float>(parse("-1e39"))));
  EXPECT_EQ(*read<float>(parse("3.4028235e38")), std::numeric_limits<float>::max());
  // An enum may also be written as an object whose single key names the variant.
  EXPECT_EQ(*read<OnExistsRule>(parse(R"({"rename":{}})")), OnExistsRule::rename);
}

TEST(ParseJson, RefusesByteOrderMarkAndDeepNesting) {
  EXPECT_FALSE(parse_json("\xEF\xBB\xBF{}"));
  // The limit lies between the two lines: 128 open arrays are read, 129 are refused.
  EXPECT_FALSE(parse_json(std::string(129, '[') + std::string(129, ']')));
  EXPECT_TRUE(parse_json(std::string(128, '[') + std::string(128, ']')));
  // Brackets inside a string open no level, so a long run of them must not reach the limit.
  EXPECT_TRUE(parse_json(R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])"));
  EXPECT_FALSE(parse_json("{} x"));
  EXPECT_FALSE(parse_json(""));
}

}  // namespace
