// The desktop program with one more command, "e2e_emit", whose job emits the
// event named in its arguments and answers the payload it sent.
#include <vector>

#include "shell/command_args.hpp"
#include "shell/gtk/desktop.hpp"

namespace {

vb::Result<vb::SlowJob> e2e_emit(vb::CommandCall& call) {
  std::string event = VB_TRY(vb::decode_arg<std::string>(call.args, call.name, "event"));
  vb::Json payload = VB_TRY(vb::decode_any(call.args, call.name, "payload"));
  return vb::SlowJob{[event, payload, &app = call.app]() -> vb::Answer {
    VB_TRY(app.emit(event, payload));
    return payload;
  }};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<vb::CommandSpec> commands(vb::command_table().begin(), vb::command_table().end());
  commands.push_back({"e2e_emit", vb::CommandKind::slow, nullptr, e2e_emit});
  vb::gtk::run_desktop(argc, argv, commands);
}
