/*
 * Turns a page's dialog request into a native GTK file chooser and hands the chosen path, or null,
 * to a reply callback. Both public calls first look for a scripted answer and, finding one, reply
 * at once without opening a dialog. Otherwise show() builds the chooser, parks the request's state
 * in a heap-allocated Pending and returns while the dialog is still open. The response signal
 * later takes that Pending back, completes the file name of a save and calls reply. All of this
 * uses GTK widgets, so it belongs on the event-loop thread.
 */
#include "shell/gtk/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "shell/dialog_rules.hpp"
#include "shell/dialog_script.hpp"

namespace vb::gtk {
namespace {

// filters_of drops an entry without extensions, so a Filter that reaches add_filters has at least
// one pattern to offer.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// Dialog options come from the page: anything unexpected is ignored, never
// trusted to have a type.
std::string text_option(const Json& options, const char* key) {
  if (!options.is_object()) return {};
  const auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_option(const Json& options, const char* key) {
  if (!options.is_object()) return false;
  const auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

// Reads the list leniently, entry by entry: {"name": "PDF", "extensions": ["pdf", 7]} gives one
// filter with just "pdf", and an entry without a single string extension is left out. A missing or
// non-string name becomes an empty one.
std::vector<Filter> filters_of(const Json& options) {
  std::vector<Filter> filters;
  if (!options.is_object()) return filters;
  const auto list = options.find("filters");
  if (list == options.end() || !list->is_array()) return filters;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    Filter filter{text_option(entry, "name"), {}};
    if (const auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
      for (const Json& extension : *extensions) {
        if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
      }
    }
    if (!filter.extensions.empty()) filters.push_back(std::move(filter));
  }
  return filters;
}

// The state of one open dialog, alive from show() until the response. The asynchronous callback
// gets it as its data pointer, since show() has long returned by then.
struct Pending {
  GtkFileChooserNative* dialog = nullptr;
  GtkWindow* parent = nullptr;
  bool save = false;
  std::vector<Filter> filters;
  // Same order and length as filters, so an index found here picks the extensions there. The
  // pointers are borrowed from the chooser.
  std::vector<GtkFileFilter*> gtk_filters;
  std::function<void(Answer)> reply;
};

void add_filters(Pending& pending) {
  for (const Filter& filter : pending.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(extension).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here and
    // the pointer kept below is good while the dialog lives.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(pending.dialog), gtk_filter);
    pending.gtk_filters.push_back(gtk_filter);
  }
}

// Waits in a nested event loop, so other events are still handled while the question is open.
// Closing the box without choosing counts as no.
bool confirm_overwrite(GtkWindow* parent, const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  GtkWidget* question = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                               "„%s“ existiert bereits. Ersetzen?", name.c_str());
  gtk_window_set_title(GTK_WINDOW(question), "Vellobar");
  const int response = gtk_dialog_run(GTK_DIALOG(question));
  gtk_widget_destroy(question);
  return response == GTK_RESPONSE_YES;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  // Takes back the ownership show() released, so the state is freed on every way out. This relies
  // on one response per dialog.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Null stands for cancelling, for a chooser without a local path and for a declined overwrite;
  // only a usable path replaces it below.
  Json answer(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (chosen != nullptr) {
      std::string path = chosen;
      g_free(chosen);
      if (pending->save && !pending->filters.empty()) {
        GtkFileFilter* selected = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
        // The first filter is the fallback when the chooser reports none as selected. The list is
        // known not to be empty here.
        const Filter* filter = &pending->filters.front();
        for (std::size_t i = 0; i < pending->gtk_filters.size(); ++i) {
          if (pending->gtk_filters[i] == selected) filter = &pending->filters[i];
        }
        std::string completed = with_filter_extension(path, filter->extensions);
        // The dialog confirmed the name as typed; a completed name that
        // exists is asked about again.
        std::error_code ignored;
        // The error_code form of exists() reports a failed lookup as "not there" instead of
        // throwing through GTK's C code.
        if (completed != path && std::filesystem::exists(completed, ignored) &&
            !confirm_overwrite(pending->parent, completed)) {
          // The empty string marks the refusal, so the check below leaves the answer null, just as
          // if the dialog had been cancelled.
          completed.clear();
        }
        path = completed;
      }
      // Linux file names are plain bytes and need not be UTF-8, while JSON text must be.
      if (!path.empty()) answer = utf8_lossy(path);
    }
  }
  // The path has been copied out by now, so the reference from show() can go before the reply
  // runs.
  g_object_unref(dialog);
  pending->reply(std::move(answer));
}

// Opens the dialog and returns at once; reply runs later from on_response. When save is set,
// directory has no effect.
void show(GtkWidget* parent, const Json& options, bool save, bool directory, std::function<void(Answer)> reply) {
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_option(options, "title");
  if (title.empty()) title = "Vellobar";
  auto pending = std::make_unique<Pending>();
  pending->parent = GTK_WINDOW(parent);
  pending->save = save;
  pending->filters = filters_of(options);
  pending->reply = std::move(reply);
  pending->dialog = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(parent), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(*pending);

  const std::string default_path = text_option(options, "defaultPath");
  if (!default_path.empty()) {
    std::error_code ignored;
    const std::filesystem::path path(default_path);
    // A folder is simply opened. For a save, "/home/a/new.pdf" opens /home/a and proposes
    // "new.pdf", and the name is proposed even if the folder does not exist. For opening, an
    // existing file is preselected and a missing one falls back to its parent folder.
    if (std::filesystem::is_directory(path, ignored)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else if (save) {
      if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ignored)) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    } else if (std::filesystem::exists(path, ignored)) {
      gtk_file_chooser_set_filename(chooser, path.c_str());
    } else if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ignored)) {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    }
  }
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->dialog);
  // The signal data now owns the state, and on_response frees it. Connecting before the dialog is
  // shown means no response can be missed.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(dialog);
}

// Only a driven program reads the answer file, so a stray variable in a
// user's environment never answers for them.
std::optional<Json> scripted_answer(const DialogHost& host, const Json& options, bool save) {
  if (!host.automation) return std::nullopt;
  const char* file = std::getenv(dialog_script_variable);
  if (file == nullptr || *file == '\0') return std::nullopt;
  return take_scripted_answer(file, save, options);
}

}  // namespace

void show_open_dialog(DialogHost host, const Json& options, std::function<void(Answer)> reply) {
  // Here reply runs before this function returns, whereas with a real dialog it runs afterwards,
  // so callers must cope with both orders.
  if (auto answer = scripted_answer(host, options, false)) return reply(std::move(*answer));
  show(host.parent, options, false, flag_option(options, "directory"), std::move(reply));
}

// The "directory" option is not read for a save; the overwrite question is asked by the chooser
// and, for a completed name, by on_response.
void show_save_dialog(DialogHost host, const Json& options, std::function<void(Answer)> reply) {
  if (auto answer = scripted_answer(host, options, true)) return reply(std::move(*answer));
  show(host.parent, options, true, false, std::move(reply));
}

}  // namespace vb::gtk
