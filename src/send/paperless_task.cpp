/*
 * Turns the server's JSON replies into a task id, a task state and a document id, and builds the
 * query that asks for a task. Lookups go through helpers that return a shared null value when
 * something is absent, so odd shapes fall through to "waiting" without a check at each level.
 */
#include "send/paperless_task.hpp"

#include <charconv>

#include "core/json.hpp"
#include "core/text.hpp"
#include "core/white_space.hpp"

namespace vb {
namespace {

// Returns a reference into `object` or to the static null, so calls can be chained; the parsed
// reply must outlive the result.
const Json& member(const Json& object, std::string_view key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

const Json& first_task(const Json& reply) {
  static const Json null_value;
  const Json& list = reply.is_array() ? reply : member(reply, "results");
  if (!list.is_array() || list.empty()) return null_value;
  return list.front();
}

}  // namespace

std::string task_id_from_reply(std::string_view body) {
  if (const auto parsed = parse_json(body); parsed && parsed->is_string()) return parsed->get<std::string>();
  // Reached for broken JSON and for valid JSON that is not a string: a bare 123 gives "123", and
  // an id with only its opening quote loses that quote.
  std::string_view text = trim_white_space(body);
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return std::string(text);
}

std::optional<std::uint64_t> usable_document_id(const Json& value) {
  // Must come first: is_number_integer also holds for unsigned values, and 2^63 read as a signed
  // number would turn negative and be refused.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  if (text.starts_with('+')) text.remove_prefix(1);
  // "+42" passes as "42"; "++42", "-1" and a lone "+" are refused.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Digits beyond 64 bits, such as "18446744073709551616", end here as an error instead of
  // wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

TaskState read_task_state(std::string_view body) {
  // A body that does not parse becomes null. `reply` needs its own name because `task` and
  // `status` point into it.
  const Json reply = parse_json(body).value_or(Json());
  const Json& task = first_task(reply);
  const Json& status = member(task, "status");
  if (!status.is_string()) return {};
  const std::string name = ascii_lower(status.get_ref<const std::string&>());
  TaskState state;
  if (name == "success") {
    state.status = TaskState::Status::success;
    const Json& related_ids = member(task, "related_document_ids");
    // The first usable id wins, in this order: related_document, result_data.document_id, then the
    // first of related_document_ids.
    for (const Json* source : {&member(task, "related_document"), &member(member(task, "result_data"), "document_id"),
                               related_ids.is_array() && !related_ids.empty() ? &related_ids.front() : nullptr}) {
      if (source == nullptr) continue;
      if (const auto id = usable_document_id(*source)) {
        state.document_id = id;
        break;
      }
    }
  } else if (name == "failure" || name == "revoked") {
    state.status = TaskState::Status::failure;
    const Json& result = member(task, "result");
    const Json& error_message = member(member(task, "result_data"), "error_message");
    // A textual `result` wins over `error_message`, even when it is empty.
    if (result.is_string()) state.message = result.get<std::string>();
    else if (error_message.is_string()) state.message = error_message.get<std::string>();
  }
  return state;
}

std::string task_query(std::string_view task_id) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string query = "task_id=";
  for (const char ch : task_id) {
    // A negative char would index outside `hex` after the shift. Example: "a b/c" becomes
    // "a+b%2Fc".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      query.push_back(ch);
    } else if (c == ' ') {
      query.push_back('+');
    } else {
      query.push_back('%');
      query.push_back(hex[c >> 4]);
      query.push_back(hex[c & 15]);
    }
  }
  return query;
}

}  // namespace vb
