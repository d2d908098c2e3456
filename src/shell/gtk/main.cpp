// The desktop program: the page folder first, then the application context on
// its own thread, then the window and its event loop on the main thread. When
// the loop ends, for whatever reason, the scanned pages are removed.
#include "shell/gtk/desktop.hpp"

int main(int argc, char** argv) { vb::gtk::run_desktop(argc, argv, vb::command_table()); }
