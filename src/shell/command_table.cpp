/*
 * Maps each command name to the function that runs it, in one table fixed at compile time. A
 * Dispatcher given this table searches it by name, then uses the kind to choose which of the two
 * function pointers to call.
 */
#include <array>

#include "shell/commands.hpp"

namespace vb {
namespace {

// Kind and pointer are set together, so the pointer the dispatcher calls for a kind is the one
// filled in.
constexpr CommandSpec quick(std::string_view name, Answer (*body)(CommandCall&)) {
  return {name, CommandKind::quick, body, nullptr};
}
constexpr CommandSpec slow(std::string_view name, Result<SlowJob> (*start)(CommandCall&)) {
  return {name, CommandKind::slow, nullptr, start};
}

// Names must be unique: the lookup takes the first match, so a later entry with the same name
// would not be reached.
constexpr std::array table{
    slow("discover", discover_command),
    slow("capabilities", capabilities_command),
    slow("scan", scan_command),
    quick("cancel_scan", cancel_scan_command),
    slow("render", render_command),
    slow("ocr_source", ocr_source_command),
    slow("save", save_command),
    quick("discard", discard_command),
    quick("open_path", open_path_command),
    quick("default_folder", default_folder_command),
    quick("load_config", load_config_command),
    quick("save_config", save_config_command),
    quick("export_profiles", export_profiles_command),
    quick("read_text", read_text_command),
    slow("secret_set", secret_set_command),
    slow("secret_delete", secret_delete_command),
    slow("dest_test", dest_test_command),
    slow("paperless_list", paperless_list_command),
    slow("printer_list", printer_list_command),
    quick("ocr_langs", ocr_langs_command),
    slow("ocr_lang_install", ocr_lang_install_command),
    slow("update_check", update_check_command),
    slow("update_install", update_install_command),
};

}  // namespace

std::span<const CommandSpec> command_table() { return table; }

// The text is built now and owned by the job, so `name` may go away before the pool runs it.
SlowJob not_available_job(std::string_view name) {
  return {[text = not_available_text(name)]() -> Answer { return fail(text); }};
}

}  // namespace vb
