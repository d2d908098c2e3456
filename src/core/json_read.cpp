/*
 * Turns parsed JSON into typed values and words the failure messages. The readers test the JSON
 * kind before the range or length, and describe() puts the value found into the text, so a wrong
 * kind reads "invalid type" and a wrong value "invalid value". The record, vector and enumeration
 * templates of the header call these functions for their parts, and VB_TRY hands the first failure
 * up unchanged. Nothing is kept between calls.
 */
#include "core/json_read.hpp"

#include <charconv>
#include <cmath>

#include "core/saturate.hpp"
#include "core/text.hpp"

namespace vb::json_read {

std::string format_float(double value) {
  // NaN and the infinities leave early, since the last step would turn "inf" into "inf.0".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // 64 bytes hold the shortest form of any double, so the error code is not looked at.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  if (const auto e = text.find('e'); e != std::string::npos) {
    // "1e+300" -> "1e300", "1e-07" -> "1e-7".
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      negative = exponent[0] == '-';
      exponent.erase(0, 1);
    }
    // Drops leading zeros but keeps the last digit: "07" becomes "7", and for "00" the npos is
    // capped at size() - 1, which leaves "0".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "e" + (negative ? "-" : "") + exponent;
  }
  // 85.0 arrives here as "85" and leaves as "85.0", so a message tells it from the integer 85.
  // Texts with an exponent have already returned.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe(const Json& found) {
  switch (found.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Signed and unsigned are read apart: a value above the int64 maximum would come out negative
    // if it were read as int64.
    case Json::value_t::number_integer: return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + format_float(found.get<double>()) + "`";
    case Json::value_t::string: return "string " + json_quote(found.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "bytes";
  }
}

std::string type_message(const Json& found, std::string_view wanted) {
  return "invalid type: " + describe(found) + ", expected " + std::string(wanted);
}

std::string range_message(const Json& found, std::string_view wanted) {
  return "invalid value: " + describe(found) + ", expected " + std::string(wanted);
}

std::string length_message(std::size_t length, std::string_view wanted) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(wanted);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// For the value x this ends in "expected `a`" with one name, "expected `a` or `b`" with two and
// "expected one of `a`, `b`, `c`" with three.
std::string unknown_variant(std::string_view value, std::span<const std::string_view> allowed) {
  std::string text = "unknown variant `";
  text.append(value).append("`, expected ");
  const auto quoted = [&](std::string_view name) { text.append("`").append(name).append("`"); };
  if (allowed.empty()) return text.append("no variants");
  if (allowed.size() == 2) {
    quoted(allowed[0]);
    text.append(" or ");
    quoted(allowed[1]);
    return text;
  }
  if (allowed.size() > 2) text.append("one of ");
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (i > 0) text.append(", ");
    quoted(allowed[i]);
  }
  return text;
}

Result<std::string> Reader<std::string>::read(const Json& value) {
  if (!value.is_string()) return fail(type_message(value, "a string"));
  return value.get<std::string>();
}

Result<std::string> read_path_text(const Json& value) {
  std::string text = VB_TRY(Reader<std::string>::read(value));
  if (text.find('\0') != std::string::npos) return fail(range_message(value, "a path without NUL characters"));
  return text;
}

Result<bool> Reader<bool>::read(const Json& value) {
  if (!value.is_boolean()) return fail(type_message(value, "a boolean"));
  return value.get<bool>();
}

Result<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view wanted) {
  // The unsigned test comes first because is_number_integer() also holds for unsigned values. For
  // a u8, 300 is an invalid value, while 2.5 and even 2.0 are an invalid type.
  if (value.is_number_unsigned()) {
    const std::uint64_t n = value.get<std::uint64_t>();
    if (n > max) return fail(range_message(value, wanted));
    return n;
  }
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    // The sign is tested before the cast; otherwise -1 would become 2^64 - 1 and pass as a u64.
    if (n < 0 || static_cast<std::uint64_t>(n) > max) return fail(range_message(value, wanted));
    return static_cast<std::uint64_t>(n);
  }
  return fail(type_message(value, wanted));
}

Result<std::int32_t> Reader<std::int32_t>::read(const Json& value) {
  if (value.is_number_unsigned()) {
    const std::uint64_t n = value.get<std::uint64_t>();
    // Compared in 64 bits before narrowing, so 2147483648 is refused instead of wrapping to a
    // negative number.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return fail(range_message(value, "i32"));
    return static_cast<std::int32_t>(n);
  }
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
      return fail(range_message(value, "i32"));
    }
    return static_cast<std::int32_t>(n);
  }
  return fail(type_message(value, "i32"));
}

namespace {
// Takes integers as well as floats. Large integers are rounded, so 16777217 becomes 16777216, and
// a double beyond the f32 range such as 1e39 becomes infinity rather than a failure.
std::optional<float> number_as_f32(const Json& value) {
  if (value.is_number_unsigned()) return static_cast<float>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<float>(value.get<std::int64_t>());
  if (value.is_number_float()) return to_f32(value.get<double>());
  return std::nullopt;
}
}  // namespace

Result<float> Reader<float>::read(const Json& value) {
  if (const auto number = number_as_f32(value)) return *number;
  return fail(type_message(value, "f32"));
}

// Writes into `out` as it goes, so after a failure the first elements are already changed; the
// array reader then drops the whole array. A faulty element is reported before a wrong length: [1,
// "x"] for three floats complains about "x".
Status read_floats(const Json& value, std::span<float> out) {
  const std::string wanted_length = "an array of length " + std::to_string(out.size());
  if (!value.is_array()) return fail(type_message(value, wanted_length));
  std::size_t index = 0;
  for (const Json& element : value) {
    // Reached only when all slots are filled and an element is left: four numbers for three slots
    // give "invalid length 4, expected fewer elements in array".
    if (index == out.size()) return fail(length_message(value.size(), "fewer elements in array"));
    const auto number = number_as_f32(element);
    if (!number) return fail(type_message(element, "f32"));
    out[index++] = *number;
  }
  if (index < out.size()) return fail(length_message(index, wanted_length));
  return {};
}

Status read_i32s(const Json& value, std::span<std::int32_t> out) {
  // The same messages as the fixed float arrays: elements are read in order,
  // then the length is judged.
  const std::string wanted_length = "an array of length " + std::to_string(out.size());
  if (!value.is_array()) return fail(type_message(value, wanted_length));
  std::size_t index = 0;
  for (const Json& element : value) {
    if (index == out.size()) return fail(length_message(value.size(), "fewer elements in array"));
    // Stricter than read_floats: 2.0 is refused here, while an integer is welcome there.
    out[index++] = VB_TRY(Reader<std::int32_t>::read(element));
  }
  if (index < out.size()) return fail(length_message(index, wanted_length));
  return {};
}

Result<std::size_t> read_enum_index(const Json& value, std::span<const std::string_view> names) {
  const auto index_of = [&](std::string_view name) -> Result<std::size_t> {
    // The comparison is exact, letter case included. The position found is what the enumeration
    // reader casts to the enum value.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return fail(unknown_variant(name, names));
  };
  if (value.is_string()) return index_of(value.get_ref<const std::string&>());
  if (value.is_object()) {
    // Both {} and an object with two keys end here.
    if (value.size() != 1) return fail(range_message(value, "map with a single key"));
    const auto entry = value.begin();
    const std::size_t index = VB_TRY(index_of(entry.key()));
    const Json& content = entry.value();
    // The name is judged before its content: {"a": null} and {"a": {}} select a, while {"a": 1}
    // fails with "invalid type: integer `1`, expected unit variant".
    if (!content.is_null() && !(content.is_object() && content.empty())) {
      // A unit variant carries no content.
      return fail(type_message(content, "unit variant"));
    }
    return index;
  }
  return fail(type_message(value, "string or map"));
}

}  // namespace vb::json_read
