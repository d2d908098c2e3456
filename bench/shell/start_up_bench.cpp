// Starts build/bin/vellobar several times on the current display, each time as
// a first start in an empty home folder, and prints per run and as the median:
// the time from starting the process to the first frame painted after the page
// loaded, the time to the first frame painted after the front end drew its
// home screen (profile list and settings), and the memory of the program and
// all its web processes two seconds after that. The program's traced steps
// (VELLOBAR_TRACE_STARTUP) are stamped as they arrive and printed as medians;
// VELLOBAR_BENCH_STEPS=1 lists them per run, VELLOBAR_BENCH_BINARY measures
// another build (a copy kept from before a change, run in turn with this one).
// Without a session bus in the environment the bench starts one, as a desktop
// session has: otherwise GLib would launch a bus on every start and the
// figures would count that.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/start_process.hpp"

namespace {

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    pid_t parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2) result[pid] = parent;
  }
  closedir(proc);
  return result;
}

// Shared libraries count once across the processes: the proportional share
// (Pss) of each process sums to what the program really holds in memory.
long rss_kib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  while (status >> key) {
    if (key == field) {
      long value = 0;
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

long tree_kib(pid_t root, const char* field) {
  const auto all = parents();
  std::set<pid_t> tree{root};
  for (bool grown = true; grown;) {
    grown = false;
    for (const auto& [pid, parent] : all) {
      if (tree.contains(parent) && tree.insert(pid).second) grown = true;
    }
  }
  long total = 0;
  for (pid_t pid : tree) total += rss_kib(pid, field);
  return total;
}

// The bus the bench started, ended however the bench ends.
struct SessionBus {
  vb::testing::StartedProcess started;
  ~SessionBus() {
    if (started.pid <= 0) return;
    kill(started.pid, SIGTERM);
    waitpid(started.pid, nullptr, 0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "bench_shell needs a display: xvfb-run -a build/bin/bench_shell\n");
    return 2;
  }
  // VELLOBAR_BENCH_BINARY compares another build (a copy kept from before a change).
  const char* other = std::getenv("VELLOBAR_BENCH_BINARY");
  std::string program = other != nullptr ? other : VELLOBAR_BINARY_DIR "/bin/vellobar";
  // VELLOBAR_BENCH_STEPS=1 prints, per run, when each traced step of the start arrived.
  const bool show_steps = std::getenv("VELLOBAR_BENCH_STEPS") != nullptr;
  char home_template[] = "/tmp/vb-bench-home-XXXXXX";
  const char* home = mkdtemp(home_template);
  if (home == nullptr) return 1;
  const std::string home_dir(home);
  std::vector<std::string> env_strings{"VELLOBAR_TRACE_STARTUP=1", "HOME=" + home_dir,
                                       "XDG_CONFIG_HOME=" + home_dir + "/config",
                                       "XDG_DATA_HOME=" + home_dir + "/data"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("XDG_DATA_HOME=")) {
      continue;
    }
    env_strings.emplace_back(entry);
  }
  SessionBus bus;
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    bus.started = vb::testing::start_reading_first_line({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"});
    if (bus.started.pid < 0 || bus.started.first_line.empty()) {
      std::fprintf(stderr, "bench_shell: cannot start a session bus (dbus-daemon)\n");
      return 1;
    }
    env_strings.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.started.first_line);
  }
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  std::vector<double> times;
  std::vector<double> home_times;
  std::vector<long> memory;
  std::vector<long> anonymous_memory;
  std::map<std::string, std::vector<double>> steps;
  for (int run = 0; run < runs; ++run) {
    int errors[2];
    if (pipe(errors) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    posix_spawn_file_actions_addclose(&actions, errors[0]);
    char* child_argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, child_argv, env.data()) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    std::string seen;
    char buffer[512];
    ssize_t n;
    double ms = 0;
    double home_ms = 0;
    const auto elapsed = [&] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    std::string line;
    std::string step_text;
    while (seen.find("home-drawn") == std::string::npos && (n = read(errors[0], buffer, sizeof buffer)) > 0) {
      seen.append(buffer, static_cast<std::size_t>(n));
      if (ms == 0 && seen.find("first-paint") != std::string::npos) ms = elapsed();
      // Each traced step is stamped when its line arrives.
      line.append(buffer, static_cast<std::size_t>(n));
      for (auto end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
        constexpr std::string_view prefix = "vellobar: trace ";
        const std::string_view text = std::string_view(line).substr(0, end);
        if (text.starts_with(prefix)) {
          const std::string step(text.substr(prefix.size()));
          const double at = elapsed();
          if (show_steps) step_text += "  " + std::to_string(static_cast<int>(at)) + " ms " + step + "\n";
          if (!step.starts_with("serve ") && !step.starts_with("command ")) steps[step].push_back(at);
        }
        line.erase(0, end + 1);
      }
    }
    home_ms = elapsed();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rss = tree_kib(pid, "Rss:");
    const long pss = tree_kib(pid, "Pss:");
    // Pss falls while other programs map the same libraries (WebKit of other
    // runs on the machine); the anonymous part (heaps, scripts, buffers) does
    // not, so it compares runs on a busy machine.
    const long own = tree_kib(pid, "Pss_Anon:");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(errors[0]);
    if (seen.find("home-drawn") == std::string::npos) {
      std::fprintf(stderr, "run %d: no drawn home screen reported\n", run + 1);
      return 1;
    }
    std::printf(
        "run %d: first paint %.1f ms, home screen %.1f ms, resident %.1f MiB (proportional %.1f MiB, anonymous %.1f "
        "MiB)\n%s",
        run + 1, ms, home_ms, rss / 1024.0, pss / 1024.0, own / 1024.0, step_text.c_str());
    times.push_back(ms);
    home_times.push_back(home_ms);
    memory.push_back(pss);
    anonymous_memory.push_back(own);
  }
  std::filesystem::remove_all(home_dir);
  std::sort(times.begin(), times.end());
  std::sort(home_times.begin(), home_times.end());
  std::sort(memory.begin(), memory.end());
  std::sort(anonymous_memory.begin(), anonymous_memory.end());
  // The traced steps in the order of their medians.
  std::vector<std::pair<double, std::string>> step_medians;
  for (auto& [step, at] : steps) {
    std::sort(at.begin(), at.end());
    step_medians.emplace_back(at[at.size() / 2], step);
  }
  std::sort(step_medians.begin(), step_medians.end());
  std::printf("median of the traced steps (ms from process start):");
  for (const auto& [at, step] : step_medians) std::printf(" %s %.0f;", step.c_str(), at);
  std::printf("\nmedian anonymous memory %.1f MiB\n", anonymous_memory[anonymous_memory.size() / 2] / 1024.0);
  std::printf(
      "median: first paint %.1f ms, home screen drawn %.1f ms (goal 600 ms), proportional resident memory %.1f MiB "
      "(program and web processes; goal 300 MB)\n",
      times[times.size() / 2], home_times[home_times.size() / 2], memory[memory.size() / 2] / 1024.0);
}
