#pragma once
// Reading settings records and command arguments from parsed JSON with exact,
// stable failure messages. Never read settings with nlohmann's get<T>() or
// value(): they silently truncate 85.5 to 85 and wrap -1 into a huge unsigned.
//
// A record describes its fields once, in declaration order:
//
//   template <> struct vb::json_read::RecordTraits<DocInfo> {
//     static constexpr std::string_view name = "DocInfo";
//     static constexpr bool array_form = true;
//     static constexpr auto fields = std::to_array<Field<DocInfo>>({
//         field<&DocInfo::title>("title"), ...});
//   };
//
// and read<DocInfo>(json) reads both its object and its array form. Enumerations
// name their values once through EnumTraits.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace vb::json_read {

// --- Messages ---------------------------------------------------------------

// "null", "boolean `true`", "integer `5`", "floating point `2.5`",
// "string \"x\"", "sequence", "map".
std::string describe(const Json& found);
// Shortest text that reads back to the same double, with ".0" on whole numbers.
std::string format_float(double value);
std::string type_message(const Json& found, std::string_view wanted);
std::string range_message(const Json& found, std::string_view wanted);
std::string length_message(std::size_t length, std::string_view wanted);
std::string missing_field(std::string_view key);
std::string unknown_variant(std::string_view value, std::span<const std::string_view> allowed);

// --- Kinds ------------------------------------------------------------------

template <class T>
struct Reader;  // specialised per kind below

template <class T>
Result<T> read(const Json& value) {
  return Reader<T>::read(value);
}

template <>
struct Reader<std::string> {
  static Result<std::string> read(const Json& value);
};

template <>
struct Reader<bool> {
  static Result<bool> read(const Json& value);
};

template <>
struct Reader<std::int32_t> {
  static Result<std::int32_t> read(const Json& value);
};

template <>
struct Reader<float> {
  static Result<float> read(const Json& value);
};

// Unsigned integers of every width share one range check.
Result<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view wanted);

template <class T>
  requires(std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
struct Reader<T> {
  static constexpr std::string_view wanted() {
    if constexpr (sizeof(T) == 1) return "u8";
    else if constexpr (sizeof(T) == 2) return "u16";
    else if constexpr (sizeof(T) == 4) return "u32";
    else return "u64";
  }
  static Result<T> read(const Json& value) {
    const std::uint64_t n = VB_TRY(read_unsigned(value, std::numeric_limits<T>::max(), wanted()));
    return static_cast<T>(n);
  }
};

Status read_floats(const Json& value, std::span<float> out);

template <std::size_t N>
struct Reader<std::array<float, N>> {
  static Result<std::array<float, N>> read(const Json& value) {
    std::array<float, N> out{};
    VB_TRY(read_floats(value, out));
    return out;
  }
};

Status read_i32s(const Json& value, std::span<std::int32_t> out);

template <std::size_t N>
struct Reader<std::array<std::int32_t, N>> {
  static Result<std::array<std::int32_t, N>> read(const Json& value) {
    std::array<std::int32_t, N> out{};
    VB_TRY(read_i32s(value, out));
    return out;
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static Result<std::vector<T>> read(const Json& value) {
    if (!value.is_array()) return fail(type_message(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const Json& element : value) out.push_back(VB_TRY(Reader<T>::read(element)));
    return out;
  }
};

template <class T>
struct Reader<std::optional<T>> {
  static Result<std::optional<T>> read(const Json& value) {
    if (value.is_null()) return std::optional<T>{};
    return std::optional<T>(VB_TRY(Reader<T>::read(value)));
  }
};

// --- Enumerations -------------------------------------------------------------

// Specialise with `static constexpr std::array<std::string_view, N> names`,
// listing the values' names in the order of the enumeration's values 0..N-1.
template <class E>
struct EnumTraits;

// The index of the named value: a string equal to a name, or an object with
// exactly one key naming it whose value is null or {}.
Result<std::size_t> read_enum_index(const Json& value, std::span<const std::string_view> names);

template <class E>
  requires std::is_enum_v<E> && requires { EnumTraits<E>::names; }
struct Reader<E> {
  static Result<E> read(const Json& value) {
    const std::size_t index = VB_TRY(read_enum_index(value, EnumTraits<E>::names));
    return static_cast<E>(index);
  }
};

// --- Records ------------------------------------------------------------------

template <class R>
struct Field {
  std::string_view key;
  Status (*read)(const Json& value, R& record);
  bool required = false;
};

namespace detail {
template <class M>
struct member_pointer;
template <class C, class T>
struct member_pointer<T C::*> {
  using owner = C;
  using type = T;
};

template <auto Member>
Status read_member(const Json& value, typename member_pointer<decltype(Member)>::owner& record) {
  using T = typename member_pointer<decltype(Member)>::type;
  record.*Member = VB_TRY(Reader<T>::read(value));
  return {};
}
}  // namespace detail

template <auto Member>
constexpr Field<typename detail::member_pointer<decltype(Member)>::owner> field(std::string_view key,
                                                                              bool required = false) {
  return {key, &detail::read_member<Member>, required};
}

// A text that names a file or folder. The system calls end a path at its
// first NUL, so "x\u0000.json" would pass a check on its ending and then name
// "x": such a text is refused before any file is touched.
Result<std::string> read_path_text(const Json& value);

namespace detail {
template <auto Member>
Status read_path_member(const Json& value, typename member_pointer<decltype(Member)>::owner& record) {
  record.*Member = VB_TRY(read_path_text(value));
  return {};
}
}  // namespace detail

template <auto Member>
constexpr Field<typename detail::member_pointer<decltype(Member)>::owner> path_field(std::string_view key) {
  return {key, &detail::read_path_member<Member>, false};
}

// Specialise with `name`, `array_form` and `fields` (see the top of this file).
template <class R>
struct RecordTraits;

template <class R>
Result<R> read_record(const Json& value) {
  using Traits = RecordTraits<R>;
  const auto& fields = Traits::fields;
  R record{};
  if (value.is_object()) {
    std::array<bool, std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>> seen{};
    // nlohmann keeps object keys sorted bytewise, so the first faulty key in
    // byte order is the one reported.
    for (const auto& [key, element] : value.items()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) {
          VB_TRY(fields[i].read(element, record));
          seen[i] = true;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) return fail(missing_field(fields[i].key));
    }
    return record;
  }
  if (value.is_array() && Traits::array_form) {
    std::size_t index = 0;
    for (const Json& element : value) {
      if (index == fields.size()) return fail(length_message(value.size(), "fewer elements in array"));
      VB_TRY(fields[index].read(element, record));
      ++index;
    }
    for (std::size_t i = index; i < fields.size(); ++i) {
      if (fields[i].required) return fail(missing_field(fields[i].key));
    }
    return record;
  }
  return fail(type_message(value, std::string("struct ") + std::string(Traits::name)));
}

template <class R>
  requires requires { RecordTraits<R>::fields; }
struct Reader<R> {
  static Result<R> read(const Json& value) { return read_record<R>(value); }
};

// The value under `key` of a command's argument object, read by its kind; a
// missing key reads as null, so optional arguments may be left out.
template <class T>
Result<T> read_key(const Json& object, std::string_view key) {
  static const Json null_value;
  if (object.is_object()) {
    if (const auto it = object.find(key); it != object.end()) return Reader<T>::read(*it);
  }
  return Reader<T>::read(null_value);
}

}  // namespace vb::json_read
