/*
 * Finds a command by name and runs it either at once or as a pool job. Exceptions from a quick
 * body or from a slow command's preparation become error answers. An unknown name returns false
 * with `reply` untouched, which leaves the answer to the caller.
 */
#include "shell/dispatcher.hpp"

#include <exception>
#include <memory>

namespace vb {

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string not_available_text(std::string_view name) { return "err.not_available:" + std::string(name); }

const CommandSpec* Dispatcher::find(std::string_view name) const {
  for (const CommandSpec& spec : table_) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

namespace {

// A failure that escapes a body on the event-loop thread must not take the
// window down; it is answered like any other error.
std::string escaped_failure_text(std::string_view name, const char* what) {
  std::string text = "command " + std::string(name) + " failed";
  if (what != nullptr) text.append(": ").append(what);
  return text;
}

}  // namespace

bool Dispatcher::dispatch_command(std::string_view name, Json args, Reply reply, std::string_view request_text) {
  const CommandSpec* spec = find(name);
  if (spec == nullptr) return false;
  // `args` lives in this function's frame, so a slow command must copy or move out what its job
  // needs before it returns.
  CommandCall call{spec->name, args, app_, request_text};

  if (spec->kind == CommandKind::quick) {
    // Only a placeholder: the body's answer or one of the handlers below replaces it.
    Answer answer = fail("");
    try {
      answer = spec->quick(call);
    } catch (const std::exception& error) {
      answer = fail(escaped_failure_text(spec->name, error.what()));
    } catch (...) {
      answer = fail(escaped_failure_text(spec->name, nullptr));
    }
    // Outside the try block, so an exception thrown by `reply` itself cannot lead to a second
    // answer.
    reply(std::move(answer));
    return true;
  }

  Result<SlowJob> job = fail("");
  try {
    job = spec->slow(call);
  } catch (const std::exception& error) {
    job = fail(escaped_failure_text(spec->name, error.what()));
  } catch (...) {
    job = fail(escaped_failure_text(spec->name, nullptr));
  }
  // A failed preparation never reaches the pool; it is answered here, on the calling thread.
  if (!job) {
    reply(std::unexpected(std::move(job).error()));
    return true;
  }
  run_blocking(
      pool_,
      [work = std::move(job->work), after = std::move(job->after)]() -> Answer {
        Answer result = work();
        // The answer of `after` replaces that of `work`; without an `after`, or on failure, the
        // answer of `work` is passed on as it is.
        if (result && after) return after(std::move(*result));
        return result;
      },
      std::move(reply));
  return true;
}

}  // namespace vb
