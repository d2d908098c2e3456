// Reads one command per line from standard input, {"cmd":"…","args":{…}},
// and dispatches each as soon as it is read, as the front end would: quick
// commands answer at once, slow ones run as jobs, so a later cancel_scan line
// reaches a running scan. Prints one JSON line per answer
//   {"id":N,"ok":true,"value":…}   {"id":N,"ok":false,"error":"…"}
// (N the 0-based number of the input line) and per event
//   {"event":"scan-page","payload":…}
// At the end of input it waits for the running jobs, removes the page folder
// and exits 0.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/json.hpp"
#include "shell/session.hpp"
#include "shell/blocking_pool.hpp"
#include "shell/dispatcher.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/request_line.hpp"
#include "shell/standard_app.hpp"
#include "shell/startup.hpp"

namespace {

std::mutex output_mutex;
std::filesystem::path page_folder;

// Lines keep their keys in the documented order.
using Line = nlohmann::ordered_json;

void print_line(const Line& line) {
  const std::string text = line.dump(-1, ' ', false, Line::error_handler_t::replace);
  std::lock_guard lock(output_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_answer(std::size_t id, const vb::Answer& answer) {
  Line line = Line::object();
  line["id"] = id;
  line["ok"] = answer.has_value();
  if (answer) line["value"] = *answer;
  else line["error"] = answer.error();
  print_line(line);
}

class CommandRunnerApp final : public vb::StandardApp {
 public:
  using StandardApp::StandardApp;
  vb::Status emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    Line line = Line::object();
    line["event"] = event;
    line["payload"] = payload;
    print_line(line);
    return {};
  }
  vb::Status request_exit(int code) override {
    // Jobs may still hold the session; the process ends here, without them.
    {
      std::lock_guard lock(output_mutex);
      std::fflush(stdout);
    }
    vb::remove_page_folder(page_folder);
    vb::end_process(code);
  }
};

// SIGTERM, SIGINT and SIGHUP are blocked in every thread and taken here, so a
// killed runner still removes the scanned pages it holds.
void watch_signals(sigset_t signals) {
  int received = 0;
  sigwait(&signals, &received);
  vb::remove_page_folder(page_folder);
  vb::end_process(128 + received);
}

constexpr std::string_view usage_text =
    "usage: vellobar-cmd < commands.jsonl\n"
    "\n"
    "Runs vellobar's commands read as JSON lines on standard input,\n"
    "{\"cmd\":\"NAME\",\"args\":{...}}, and prints each answer and event as a JSON line.\n"
    "The protocol and every command: tools/vellobar_cmd/README.md\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view option = argv[1];
    const bool help = option == "--help" || option == "-h";
    std::fputs(usage_text.data(), help ? stdout : stderr);
    return help ? 0 : 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  page_folder = vb::create_page_folder_or_exit();
  std::thread(watch_signals, signals).detach();

  const vb::AssetTable assets(vb::embedded_assets());
  vb::Session session(page_folder);
  CommandRunnerApp app(assets, vb::capture_process_environment(), &session);
  vb::BlockingPool pool;
  vb::Dispatcher dispatcher(vb::command_table(), app, pool);

  std::string line;
  for (std::size_t id = 0; std::getline(std::cin, line); ++id) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = vb::read_request_line(line);
    if (!request) {
      print_answer(id, vb::fail(request.error()));
      continue;
    }
    const bool handled = dispatcher.dispatch_command(
        request->command, std::move(request->args), [id](vb::Answer answer) { print_answer(id, answer); }, line);
    if (!handled) print_answer(id, vb::fail(vb::command_not_found_text(request->command)));
  }
  pool.wait_idle();
  vb::remove_page_folder(page_folder);
  vb::end_process(0);
}
