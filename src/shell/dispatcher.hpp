#pragma once
// The command layer between the front end and the back end. Every invocation
// names one of the program's commands and carries one JSON object of named
// arguments; it is answered exactly once, with a JSON value or an error string.
// Quick commands run on the calling (event-loop) thread and answer before
// dispatch_command returns; slow commands decode their arguments and then run
// their work as one job on the blocking pool.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/app_handle.hpp"
#include "shell/blocking_pool.hpp"

namespace vb {

enum class CommandKind { quick, slow };

// Answers keep the key order their producer gave them (capabilities, device
// lists and save results are documented with a fixed order).
using AnswerJson = nlohmann::ordered_json;
using Answer = Result<AnswerJson>;
// Called exactly once per handled invocation, from the event-loop thread for
// quick commands and from a pool thread for slow ones.
using Reply = std::function<void(Answer)>;

struct CommandCall {
  std::string_view name;
  Json& args;  // the invocation's object; a body may move from it
  AppHandle& app;
  // The request as text ({"cmd": …, "args": {…}}) where the host has it, so a
  // body can see what parsing hides (a key written twice); empty otherwise.
  std::string_view request_text = {};
};

// What a slow command hands to the pool once its arguments are decoded and its
// short preparatory steps are done. Both parts own everything they touch.
struct SlowJob {
  std::function<Answer()> work;         // the blocking work, run once
  std::function<Answer(AnswerJson)> after{};  // runs only when work succeeded
};

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  Answer (*quick)(CommandCall&) = nullptr;          // kind quick
  Result<SlowJob> (*slow)(CommandCall&) = nullptr;  // kind slow: decode and prepare
};

// The program's 23 commands.
std::span<const CommandSpec> command_table();

// The host's answer to a name that is no command.
std::string command_not_found_text(std::string_view name);
// The answer of a command whose subsystem this build does not have yet.
std::string not_available_text(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(std::span<const CommandSpec> table, AppHandle& app, BlockingPool& pool)
      : table_(table), app_(app), pool_(pool) {}

  // True when `name` is one of the commands (exactly, byte for byte); `reply`
  // is then called once. False for any other name: nothing is run or answered.
  bool dispatch_command(std::string_view name, Json args, Reply reply, std::string_view request_text = {});

  const CommandSpec* find(std::string_view name) const;

 private:
  std::span<const CommandSpec> table_;
  AppHandle& app_;
  BlockingPool& pool_;
};

}  // namespace vb
