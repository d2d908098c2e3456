#pragma once
// One request line of the headless command runner, {"cmd":"…","args":{…}},
// read into the command's name and its argument object. Kept apart from the
// runner so the fuzz tests read lines exactly as it does.
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace vb {

struct RequestLine {
  std::string command;
  Json args;  // the "args" value as given; an empty object when absent
};

// Fails with the runner's answer text: "invalid request: " and the reader's
// message, or the expected shape.
Result<RequestLine> read_request_line(std::string_view line);

}  // namespace vb
