#pragma once
// Reading Paperless-ngx's answers about an upload: the task id of the upload
// reply, and the state of that task while it is consumed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_fwd.hpp"

namespace vb {

// The upload reply is the task id as a JSON string; servers and proxies that
// mangle it get the body trimmed and stripped of the quotes at both ends.
std::string task_id_from_reply(std::string_view body);

// A document id as Paperless-ngx writes it: a JSON integer of at least 0 that
// fits 64 bits, or a text of decimal digits with at most one leading "+".
std::optional<std::uint64_t> usable_document_id(const Json& value);

struct TaskState {
  enum class Status { waiting, success, failure };
  Status status = Status::waiting;
  std::optional<std::uint64_t> document_id;  // success only
  std::string message;                        // failure only
};

// One poll reply: a list of tasks or a page of them ({"results": [...]}); the
// first task counts. Anything unreadable means "still waiting".
TaskState read_task_state(std::string_view body);

// "task_id=<id>" in the form encoding of URL queries.
std::string task_query(std::string_view task_id);

}  // namespace vb
