/*
 * Stands in for the file chooser by reading answers from a file. Each request is logged first,
 * then the front answer is taken off the list and the shorter list is stored before the answer is
 * handed out. An empty optional at any step means there is no scripted answer.
 */
#include "shell/dialog_script.hpp"

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/read_file.hpp"
#include "shell/dialog_rules.hpp"

namespace vb {
namespace {

// Invalid UTF-8 is replaced instead of throwing, and the output has no line breaks, which keeps
// each log entry on one line.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The extensions of the first filter that has any, the one the real chooser
// preselects.
std::vector<std::string> first_filter_extensions(const Json& options) {
  std::vector<std::string> extensions;
  if (!options.is_object()) return extensions;
  const auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return extensions;
  for (const Json& filter : *filters) {
    if (!filter.is_object()) continue;
    const auto list = filter.find("extensions");
    if (list == filter.end() || !list->is_array()) continue;
    for (const Json& extension : *list) {
      if (extension.is_string()) extensions.push_back(extension.get<std::string>());
    }
    // A filter without any text extension is passed over, so an empty list followed by ["pdf"]
    // gives "pdf".
    if (!extensions.empty()) break;
  }
  return extensions;
}

}  // namespace

std::string dialog_log_line(bool save, const Json& options) {
  Json line = Json::object();
  line["kind"] = save ? "save" : "open";
  line["options"] = options;
  return dump(line) + "\n";
}

std::optional<ScriptedAnswer> pop_scripted_answer(std::string_view text, bool save, const Json& options) {
  Result<Json> parsed = parse_json(text);
  if (!parsed || !parsed->is_array() || parsed->empty()) return std::nullopt;
  Json& list = *parsed;
  // The answer starts as null and stays so unless the front item is text.
  ScriptedAnswer popped{Json(nullptr), {}};
  if (list.front().is_string()) {
    std::string path = list.front().get<std::string>();
    if (save) path = with_filter_extension(path, first_filter_extensions(options));
    popped.answer = path;
  }
  // Null answers are used up too. For a save with the filter "pdf", ["/tmp/a",null] gives
  // "/tmp/a.pdf" and leaves [null].
  list.erase(list.begin());
  popped.rest = dump(list);
  return popped;
}

std::optional<Json> take_scripted_answer(const std::filesystem::path& file, bool save, const Json& options) {
  std::filesystem::path log_path = file;
  log_path += ".log";
  // Logging comes before the answer file is read, so a request without an answer is still
  // recorded. A log that cannot be opened is skipped.
  if (std::ofstream log(log_path, std::ios::app); log) log << dialog_log_line(save, options);

  const Result<std::string> text = read_file(file);
  if (!text) return std::nullopt;
  std::optional<ScriptedAnswer> popped = pop_scripted_answer(*text, save, options);
  if (!popped) return std::nullopt;
  // An answer that cannot be taken off the list would be given again and
  // again; the test sees the message and the chooser opens instead.
  if (const Status stored = store_atomically(file, popped->rest); !stored) {
    std::fprintf(stderr, "%s: %s\n", dialog_script_variable, stored.error().c_str());
    return std::nullopt;
  }
  return std::move(popped->answer);
}

}  // namespace vb
