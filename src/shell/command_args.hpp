#pragma once
// Reading one command argument by its key and form, with the failure texts the
// front end shows unchanged:
//   invalid args `KEY` for command `CMD`: <the reader's message>
// where a required key that is missing reads
//   command CMD missing required key KEY
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/arg_error.hpp"
#include "core/json.hpp"
#include "core/json_read.hpp"
#include "core/result.hpp"

namespace vb {


namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// An optional form (std::optional<T>) takes an absent key or null as none;
// every other form requires the key.
template <class T>
Result<T> decode_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = nullptr;
  if (args.is_object()) {
    if (const auto it = args.find(key); it != args.end()) value = &*it;
  }
  if (value == nullptr) {
    if constexpr (detail::is_optional<T>::value) return T{};
    else return fail(invalid_args_text(key, command, missing_key_text(command, key)));
  }
  auto read = json_read::Reader<T>::read(*value);
  if (!read) return fail(invalid_args_text(key, command, read.error()));
  return std::move(*read);
}

// A text naming a file or folder (std::string or std::optional<std::string>),
// refused when it holds a NUL.
template <class T>
Result<T> decode_path_arg(const Json& args, std::string_view command, std::string_view key) {
  T text = VB_TRY(decode_arg<T>(args, command, key));
  if (const auto it = args.find(key); it != args.end() && it->is_string()) {
    if (auto checked = json_read::read_path_text(*it); !checked) return fail(invalid_args_text(key, command, checked.error()));
  }
  return text;
}

// Any JSON value, taken whole; the key is required.
Result<Json> decode_any(const Json& args, std::string_view command, std::string_view key);

}  // namespace vb
