// The desktop program: the page folder first, then the application context on
// its own thread, then the window and its event loop on the main thread. When
// the loop ends, for whatever reason, the scanned pages are removed.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/app_context.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/gtk/web_host.hpp"
#include "shell/startup.hpp"

namespace {

[[noreturn]] void fatal(const std::filesystem::path& page_folder, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  vb::remove_page_folder(page_folder);
  vb::end_process(vb::fatal_start_exit_code);
}

}  // namespace

int main(int argc, char** argv) {
  vb::gtk::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }

  const std::filesystem::path page_folder = vb::create_page_folder_or_exit();

  auto context = vb::run_context_creation(vb::embedded_assets());
  if (!context) fatal(page_folder, context.error());

  // The web process sandbox cannot start as root (tests, CI); a normal
  // user's run keeps it.
  if (::geteuid() == 0) ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  if (!gtk_init_check(&argc, &argv)) fatal(page_folder, "GTK: cannot open the display");

  vb::gtk::WebHost host(*context, vb::resolve_app_folders([](const char* name) { return std::getenv(name); }),
                        nullptr, options);
  if (auto opened = host.open_window(); !opened) fatal(page_folder, "WebKitGTK: " + opened.error());
  const int code = host.run();

  vb::remove_page_folder(page_folder);
  // Jobs may still run on the pool; the process ends without waiting for them.
  vb::end_process(code);
}
