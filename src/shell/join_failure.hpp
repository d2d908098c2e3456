#pragma once
// The texts with which a command answers when its job did not return: an
// exception that escaped the job (our counterpart of a panic), or a job that
// never ran because the pool was shut down.
#include <cstdint>
#include <string>
#include <string_view>

namespace vb {

// "task N panicked with message \"MSG\"", the message escaped so that quotes,
// backslashes and control characters cannot break the quoting.
std::string panic_text(std::uint64_t task, std::string_view message);
// "task N panicked": the job threw something that carries no text.
std::string panic_text(std::uint64_t task);
// "task N was cancelled".
std::string cancelled_text(std::uint64_t task);

// The message as it appears between the double quotes of panic_text.
std::string escape_panic_message(std::string_view message);

}  // namespace vb
