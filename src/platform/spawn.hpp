#pragma once
// Starting other programs, the one place this program does so: always an
// argument vector, never a shell, so no file name or setting can change the
// command. Children inherit the environment and the current folder, read
// /dev/null as standard input unless asked otherwise (the command runner
// reads its commands on ours) and get no descriptor above 2: the sockets and
// secret files of concurrent jobs never leak into them. They begin with no
// signal blocked and every signal at its default action, whatever the
// starting thread blocks or ignores: a program must stop on SIGTERM, and one
// that ends by a signal must be seen to.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/result.hpp"

namespace vb {

// How a child ended: its exit code, or the number of the signal that ended it.
struct ProgramEnding {
  bool signalled = false;
  int code = 0;

  bool succeeded() const { return !signalled && code == 0; }
  bool operator==(const ProgramEnding&) const = default;
};

// What a child wrote while it ran, with how it ended.
struct ProgramOutput {
  ProgramEnding ending;
  std::string out;
  std::string err;
};

struct LaunchOptions {
  // The child reads this process's standard input instead of /dev/null.
  bool inherit_input = false;
  // The child leads a session of its own, so it outlives this program's end
  // and its terminal's hang-up.
  bool own_session = false;
};

// Starts `program` (looked up on PATH when it holds no "/") with `arguments`
// after argv[0] = program; standard output and error are this process's.
// The error is the start failure (ENOENT for a missing program).
std::expected<pid_t, std::error_code> start_program(const std::string& program, const std::vector<std::string>& arguments,
                                                    const LaunchOptions& options = {});

// Starts as start_program does and answers its pid; a start failure as the
// system's text.
Result<pid_t> spawn_program(const std::string& program, const std::vector<std::string>& arguments);

// Waits for the child to end.
std::expected<ProgramEnding, std::error_code> wait_for_program(pid_t pid);

// Waits at most `limit` for the child to end: its ending, or none while it
// still runs (it is then still the caller's to wait for or reap).
std::expected<std::optional<ProgramEnding>, std::error_code> wait_for_program_within(pid_t pid,
                                                                                     std::chrono::milliseconds limit);

// Runs `program` to its end, reading its standard output and error through
// pipes while it runs so a long output cannot stall it. The error is the
// failure to start, wait or read.
std::expected<ProgramOutput, std::error_code> run_program_captured(const std::string& program,
                                                                   const std::vector<std::string>& arguments);

// Reaps the child in the background, so a program not waited for leaves no zombie.
void reap_in_background(pid_t pid);

}  // namespace vb
