/*
 * Splits one JSON line into command and arguments, rejecting anything but an object with a string
 * "cmd".
 */
#include "shell/request_line.hpp"

namespace vb {

Result<RequestLine> read_request_line(std::string_view line) {
  auto request = parse_json(line);
  if (!request) return fail("invalid request: " + request.error());
  const auto name = request->is_object() ? request->find("cmd") : request->end();
  if (!request->is_object() || name == request->end() || !name->is_string()) {
    return fail("invalid request: expected {\"cmd\": \"…\", \"args\": {…}}");
  }
  RequestLine read{name->get<std::string>(), Json::object()};
  // The value's type is not checked: "args": null arrives as null, not as an empty object.
  if (const auto given = request->find("args"); given != request->end()) read.args = std::move(*given);
  return read;
}

}  // namespace vb
