/*
 * Moves the work to the heap and hands it to GLib's default main context, whose destroy notifier
 * deletes it after it has run.
 */
#include "shell/gtk/main_thread.hpp"

#include <glib.h>

namespace vb::gtk {

// A call from the thread that already owns the context runs the work at once, before returning;
// from other threads it is queued.
void on_main_thread(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vb::gtk
