#pragma once
// The host's open and save dialogs, offered to the page as the commands
// "plugin:dialog|open" and "plugin:dialog|save". Each answers the chosen
// path, or null when the user closed the dialog.
#include <functional>

#include "shell/dispatcher.hpp"

typedef struct _GtkWidget GtkWidget;

namespace vb::gtk {

// options: {directory, defaultPath, filters: [{name, extensions}], title}
void show_open_dialog(GtkWidget* parent, const Json& options, std::function<void(Answer)> reply);
// options: {defaultPath, filters: [{name, extensions}], title}
void show_save_dialog(GtkWidget* parent, const Json& options, std::function<void(Answer)> reply);

}  // namespace vb::gtk
