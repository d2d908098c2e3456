/*
 * Starts a mail program with the files as attachments, then polls it for the length of
 * mail_answer_window. A failing exit in that time becomes an error; a zero exit, or a program
 * still running at the end, counts as delivered.
 */
#include "send/mail_handoff.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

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
  const pid_t pid = *started;
  const auto deadline = std::chrono::steady_clock::now() + mail_answer_window;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return delivered_items(files, "");
      // A death by signal is reported the way shells do, as 128 plus the signal number: signal 9
      // gives 137.
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return fail("err.mapi:" + std::to_string(code));
    }
    // EINTR only means another round; after other errors there is no exit status to wait for.
    if (done < 0 && errno != EINTR) return delivered_items(files, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still composing: the message is the user's now.
  reap_in_background(pid);
  return delivered_items(files, "");
}

}  // namespace vb
