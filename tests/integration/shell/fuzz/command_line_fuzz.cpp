// libFuzzer target: any bytes as one line of the headless command runner,
// read as it reads it, and its arguments decoded in the forms the commands
// take (texts, paths, numbers, a profile, a page list, a destination, crop and
// adjustment). Every failure is a text for the answer; nothing crashes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/destination.hpp"
#include "settings/profile.hpp"
#include "settings/readers.hpp"
#include "shell/command_args.hpp"
#include "shell/item.hpp"
#include "shell/request_line.hpp"

namespace {

template <class Decoded>
void check(const Decoded& decoded) {
  if (!decoded && decoded.error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // The runner reads up to the end of the line.
  if (const auto end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end);
  const auto request = vb::read_request_line(line);
  if (!request) {
    if (!request.error().starts_with("invalid request: ")) std::abort();
    return 0;
  }
  const vb::Json& args = request->args;
  const std::string& command = request->command;
  check(vb::decode_arg<std::string>(args, command, "device"));
  check(vb::decode_arg<std::optional<std::string>>(args, command, "stamp"));
  check(vb::decode_path_arg<std::string>(args, command, "path"));
  check(vb::decode_path_arg<std::optional<std::string>>(args, command, "name"));
  check(vb::decode_arg<std::uint32_t>(args, command, "id"));
  check(vb::decode_arg<std::int32_t>(args, command, "rot"));
  check(vb::decode_arg<std::optional<std::array<float, 4>>>(args, command, "crop"));
  check(vb::decode_arg<std::optional<std::array<std::int32_t, 2>>>(args, command, "adj"));
  check(vb::decode_arg<vb::Profile>(args, command, "profile"));
  check(vb::decode_arg<std::vector<vb::Item>>(args, command, "pages"));
  check(vb::decode_any(args, command, "config"));
  check(vb::read_destination_arg(args, command));
  check(vb::read_crop_argument(args));
  check(vb::read_adjust_argument(args));
  return 0;
}
