#include "send/mail_handoff.hpp"

#include "platform/spawn.hpp"

namespace vb {

Delivered hand_off_to_mail_client(const std::vector<std::filesystem::path>& files, const std::string& program) {
  std::vector<std::string> arguments{"--utf8", "--subject", "Scan"};
  for (std::string& path : program_argument_paths(files)) {
    arguments.push_back("--attach");
    arguments.push_back(std::move(path));
  }
  const auto started = start_program(program, arguments);
  if (!started) return fail("err.mapi:dll");
  const auto ended = wait_for_program_within(*started, mail_answer_window);
  // A wait that fails cannot tell the mail client's answer: the hand-off
  // stands, as for a client still open.
  if (ended && *ended) {
    const ProgramEnding& ending = **ended;
    if (ending.succeeded()) return delivered_items(files, "");
    return fail("err.mapi:" + std::to_string(ending.signalled ? 128 + ending.code : ending.code));
  }
  if (!ended) return delivered_items(files, "");
  // Still composing: the message is the user's now.
  reap_in_background(*started);
  return delivered_items(files, "");
}

}  // namespace vb
