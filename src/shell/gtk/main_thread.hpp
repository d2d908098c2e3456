#pragma once
// GTK and the web view are touched only on the event-loop thread; answers and
// events made on the worker threads are handed over through here.
#include <functional>

namespace vb::gtk {

// Runs `work` on the event-loop thread, whichever thread asks.
void on_main_thread(std::function<void()> work);

}  // namespace vb::gtk
