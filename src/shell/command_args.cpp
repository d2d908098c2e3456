#include "shell/command_args.hpp"

namespace vb {

std::string decoding_failure_text(std::string_view command, std::string_view key, std::string_view message) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(message);
  return text;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

Result<Json> decode_any(const Json& args, std::string_view command, std::string_view key) {
  if (args.is_object()) {
    if (const auto it = args.find(key); it != args.end()) return *it;
  }
  return fail(decoding_failure_text(command, key, missing_key_text(command, key)));
}

}  // namespace vb

namespace vb::json_read {

Result<IntPair> Reader<IntPair>::read(const Json& value) {
  // Same messages as the fixed-length float arrays of the settings records.
  static constexpr std::string_view wanted_length = "an array of length 2";
  if (!value.is_array()) return fail(type_message(value, wanted_length));
  if (value.size() > 2) return fail(length_message(value.size(), "fewer elements in array"));
  IntPair pair{};
  for (std::size_t i = 0; i < value.size(); ++i) pair[i] = VB_TRY(Reader<std::int32_t>::read(value[i]));
  if (value.size() < 2) return fail(length_message(value.size(), wanted_length));
  return pair;
}

}  // namespace vb::json_read
