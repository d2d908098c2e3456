#include "shell/gtk/desktop.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/app_context.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/gtk/web_host.hpp"
#include "shell/session.hpp"
#include "shell/startup.hpp"

namespace vb::gtk {
namespace {

[[noreturn]] void fatal(const std::filesystem::path& page_folder, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  remove_page_folder(page_folder);
  end_process(fatal_start_exit_code);
}

// The steps before the window, for the start-up benchmark (see startup_trace.hpp).
void trace(const char* step) {
  if (std::getenv("VELLOBAR_TRACE_STARTUP") == nullptr) return;
  std::fprintf(stderr, "vellobar: trace %s\n", step);
  std::fflush(stderr);
}

}  // namespace

void run_desktop(int argc, char** argv, std::span<const CommandSpec> commands) {
  trace("main");
  HostOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }

  const std::filesystem::path page_folder = create_page_folder_or_exit();

  auto context = run_context_creation(embedded_assets());
  if (!context) fatal(page_folder, context.error());
  trace("context");

  // The web process sandbox cannot start as root (tests, CI); a normal
  // user's run keeps it.
  if (::geteuid() == 0) ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  // The page's layers are painted on the processor and only composited with
  // GL: painting forms and thumbnails gains nothing from the GPU, and the web
  // process keeps no GPU-side copies of its tiles (a tenth of the program's
  // memory under a software GL). Turning off compositing altogether would save
  // more but leaves WebKit's snapshots (WebDriver screenshots) waiting forever.
  // A value set by the user wins.
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  if (!gtk_init_check(&argc, &argv)) fatal(page_folder, "GTK: cannot open the display");
  trace("gtk-ready");

  Session session(page_folder);
  WebHost host(*context, commands, capture_process_environment(), &session, options);
  if (auto opened = host.open_window(); !opened) fatal(page_folder, "WebKitGTK: " + opened.error());
  const int code = host.run();

  remove_page_folder(page_folder);
  // Jobs may still run on the pool; the process ends without waiting for them.
  end_process(code);
}

}  // namespace vb::gtk
