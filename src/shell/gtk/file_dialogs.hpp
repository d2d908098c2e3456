#pragma once
// The host's open and save dialogs, offered to the page as the commands
// "plugin:dialog|open" and "plugin:dialog|save". Each answers the chosen
// path, or null when the user closed the dialog. Under automation an answer
// file named by VELLOBAR_TEST_DIALOGS answers in the user's place (see
// shell/dialog_script.hpp).
#include <functional>

#include "shell/dispatcher.hpp"

typedef struct _GtkWidget GtkWidget;

namespace vb::gtk {

struct DialogHost {
  GtkWidget* parent = nullptr;
  bool automation = false;  // the program runs under WebKitWebDriver
};

// options: {directory, defaultPath, filters: [{name, extensions}], title}
void show_open_dialog(DialogHost host, const Json& options, std::function<void(Answer)> reply);
// options: {defaultPath, filters: [{name, extensions}], title}
void show_save_dialog(DialogHost host, const Json& options, std::function<void(Answer)> reply);

}  // namespace vb::gtk
