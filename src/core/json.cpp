#include "core/json.hpp"

namespace vb {
namespace {

// Depth of the deepest array or object, counted outside string literals.
bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return fail("unexpected byte-order mark at the start of the JSON text");
  if (!nesting_within(text, max_json_depth)) return fail("JSON nesting deeper than 128 levels");
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    // Ask again with exceptions on for the parser's position and reason.
    try {
      const Json reparsed = Json::parse(text);
      (void)reparsed;
    } catch (const Json::exception& error) {
      // Not only syntax: a number beyond the double range ("1e400") is an
      // out_of_range error of the same parser, and must not escape either.
      std::string message = error.what();
      if (const auto at = message.find("] "); message.starts_with("[json.exception") && at != std::string::npos) {
        message.erase(0, at + 2);
      }
      return fail(message);
    }
    return fail("invalid JSON");
  }
  return value;
}

}  // namespace vb
