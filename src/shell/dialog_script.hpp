#pragma once
// Scripted answers of the file dialogs, for end-to-end tests of a program
// started with --automation: a file holding a JSON list of answers stands in
// for the user at the chooser, and every request is logged beside it, so a
// test can check what the page asked for without a GTK window.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace vb {

// The environment variable that names the answer file.
inline constexpr const char* dialog_script_variable = "VELLOBAR_TEST_DIALOGS";

// One line of the log, with its line break: {"kind":"open"|"save","options":…}.
std::string dialog_log_line(bool save, const Json& options);

struct ScriptedAnswer {
  Json answer;       // the chosen path, or null for a closed dialog
  std::string rest;  // the file's new text, the list without that answer
};

// The first answer of the file's text, or none when the text is not a
// non-empty JSON list (the real chooser opens then). A non-text answer is a
// closed dialog. A save answer lacking the first filter's extension gets it,
// as a typed name does.
std::optional<ScriptedAnswer> pop_scripted_answer(std::string_view text, bool save, const Json& options);

// Logs the request to "<file>.log", then takes the first answer of the file
// and rewrites it without that answer (whole, by rename). None when the file
// is missing or holds no answer.
std::optional<Json> take_scripted_answer(const std::filesystem::path& file, bool save, const Json& options);

}  // namespace vb
