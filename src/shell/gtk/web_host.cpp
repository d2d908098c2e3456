/*
 * Builds the web context, the view and its window, then runs the GTK loop until something ends it.
 * open_window must succeed before run is called, and its order matters: the URL schemes, the
 * bridge and the policies are in place before the page loads. The loop ends through quit, which
 * records an exit code, or through the window's destruction, which clears the view pointers and
 * leaves the code as it is, 0 by default. Other threads can ask for the end through request_exit,
 * which hands the work to the main thread.
 */
#include "shell/gtk/web_host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <string>
#include <vector>

#include "shell/commands.hpp"
#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/bridge_host.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_policy.hpp"
#include "shell/gtk/startup_trace.hpp"

namespace vb::gtk {
namespace {

// navigator.language follows the user's locale: "de_DE.UTF-8" gives "de-DE".
std::vector<std::string> preferred_languages() {
  std::vector<std::string> languages;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string entry = *name;
    // GLib lists variants from the most to the least specific, some with an encoding or modifier.
    // From "de_DE.UTF-8", "de_DE", "de.UTF-8", "de" and "C" this keeps "de-DE" and "de".
    if (entry == "C" || entry == "POSIX" || entry.find_first_of(".@") != std::string::npos) continue;
    for (char& c : entry) {
      if (c == '_') c = '-';
    }
    languages.push_back(entry);
  }
  // Under the plain C locale nothing is left, and the page still needs a language.
  if (languages.empty()) languages.push_back("en-US");
  return languages;
}

// Hands the driver the program's own view instead of making another, so it works on the window the
// user would see.
WebKitWebView* create_view_for_automation(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebHost*>(data)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vellobar");
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference to the info.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_view_for_automation), data);
}

// GLib calls this from the event loop, not inside the signal handler itself, so GTK may be used
// here. Continuing keeps the source installed, so a repeated signal is still handled here.
gboolean on_signal(gpointer data) {
  static_cast<WebHost*>(data)->quit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The context is kept by reference and must outlive the host. pool_ is declared before
// dispatcher_, so it is built before the dispatcher receives it and destroyed after it.
WebHost::WebHost(const AppContext& context, std::span<const CommandSpec> commands, Environment environment,
                 Session* session, HostOptions options)
    : StandardApp(context.assets, std::move(environment), session),
      context_(context),
      options_(options),
      dispatcher_(commands, *this, pool_) {}

WebHost::~WebHost() = default;

std::filesystem::path WebHost::asset_scope() const {
  auto folder = ocr_language_folder(*this);
  // Without a data folder nothing is in scope.
  return folder ? *folder : std::filesystem::path("/nonexistent-asset-scope");
}

Status WebHost::open_window() {
  trace("open-window");
  // Nothing of the page's storage outlives the run; the front end keeps its
  // settings through the back end.
  web_context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_set_automation_allowed(web_context_, options_.automation ? TRUE : FALSE);
  if (options_.automation) {
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  std::vector<std::string> languages = preferred_languages();
  // Holds bare pointers into the strings of languages, which must stay unchanged until the call
  // below. GLib string lists end with a null pointer.
  std::vector<const gchar*> language_list;
  for (const std::string& language : languages) language_list.push_back(language.c_str());
  language_list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(web_context_, language_list.data());

  register_app_schemes(web_context_, this);

  WebKitUserContentManager* content = make_bridge_content(this);
  // Failing here leaves no window behind, and the caller gets the reason as text.
  if (content == nullptr) return fail("the web view refused the command bridge");

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  // The context, the content manager and the automation flag can only be given at construction,
  // hence g_object_new with properties rather than setters afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to both, so the ones from their creation are given up.
  g_object_unref(settings);
  g_object_unref(content);
  apply_view_policy(view_, this);
  // A view asked to close (by automation ending its session) ends the program
  // the ordinary way, so the page folder is removed.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* host = static_cast<WebHost*>(data);
                     // Destroying the window runs window_destroyed, which ends the loop. The check
                     // covers a close that arrives when the window is already gone.
                     if (host->window() != nullptr) gtk_widget_destroy(host->window());
                   }),
                   this);

  const WindowSettings& w = context_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(w.title);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  // The installed icon theme's application icon (the package puts it under
  // the bundle identifier); without it the window manager's default shows.
  gtk_window_set_icon_name(GTK_WINDOW(window_), std::string(context_.identifier).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable ? TRUE : FALSE);
  // The minimum is asked for on the view; the window cannot be made smaller than its child
  // requests.
  gtk_widget_set_size_request(GTK_WIDGET(view_), w.min_width, w.min_height);
  // The window takes over the view's floating reference, so destroying the window also disposes of
  // the view.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  apply_window_policy(window_, this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<WebHost*>(data)->window_destroyed();
                   }),
                   this);

  const std::string page = std::string(context_.app_origin) + std::string(w.page);
  // Connected before the load begins, or its first step would be missed.
  if (g_getenv("VELLOBAR_TRACE_STARTUP") != nullptr) {
    trace_page_load(view_);
  }
  webkit_web_view_load_uri(view_, page.c_str());
  gtk_widget_show_all(window_);
  trace("window-shown");

  // Installed last, so a failed build leaves the default signal behaviour alone. The sources keep
  // a bare pointer to this host, which must live as long as the loop runs.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, this);
  return {};
}

// Blocks until the loop ends; the code is read only then, so one set by quit during the run is
// seen.
int WebHost::run() {
  gtk_main();
  return exit_code_.load();
}

void WebHost::window_destroyed() {
  // Late events and answers find no view and are dropped.
  window_ = nullptr;
  // The window's destruction takes the view with it, so the pointer must not be used after this.
  view_ = nullptr;
  gtk_main_quit();
}

// The code is stored before the loop is told to stop, so run() returns it. With several calls the
// last code wins.
void WebHost::quit(int code) {
  exit_code_.store(code);
  gtk_main_quit();
}

// May be called from a worker thread. Success means only that the exit was asked for: the loop may
// still be running when this returns.
Status WebHost::request_exit(int code) {
  on_main_thread([this, code] { quit(code); });
  return {};
}

}  // namespace vb::gtk
