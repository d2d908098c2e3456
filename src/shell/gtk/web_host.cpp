#include "shell/gtk/web_host.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "core/text.hpp"
#include "shell/asset_scope.hpp"
#include "shell/commands.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/file_dialogs.hpp"

namespace vb::gtk {
namespace {

// Runs `work` on the event-loop thread, whichever thread asks.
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

std::string app_prefix(const AppContext& context) { return std::string(context.app_origin) + "/"; }

// With VELLOBAR_TRACE_STARTUP set, standard error names the steps of the start
// as they happen ("vellobar: trace <step>"); the start-up benchmark stamps
// each line as it arrives.
bool tracing() {
  static const bool on = g_getenv("VELLOBAR_TRACE_STARTUP") != nullptr;
  return on;
}

void trace(std::string_view step) {
  if (!tracing()) return;
  const std::string line = "vellobar: trace " + std::string(step) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// --- URL schemes -------------------------------------------------------------

void finish(WebKitURISchemeRequest* request, int status, std::string body, std::string_view content_type,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // The header list replaces whatever the response held, so the type goes in
  // it as well (scripts are refused without one under nosniff).
  const std::string type(content_type);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(soup_headers, "Content-Type", type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<WebHost*>(data);
  const AppContext& context = host->context();
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Security-Policy", std::string(context.content_security_policy)},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"}};
  const std::string prefix = app_prefix(context);
  if (!uri.starts_with(prefix)) return finish(request, 404, {}, "text/plain", headers);
  std::string_view rest = std::string_view(uri).substr(prefix.size() - 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto path = percent_decode(rest);
  if (!path) return finish(request, 404, {}, "text/plain", headers);
  if (*path == "/") *path = std::string(context.window.page);
  std::optional<std::string> body = context.assets.read(*path);
  if (!body) return finish(request, 404, {}, "text/plain", headers);
  if (tracing()) trace("serve " + *path);
  finish(request, 200, std::move(*body), mime_type_for(*path), headers);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<WebHost*>(data);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Access-Control-Allow-Origin", std::string(host->context().app_origin)}, {"Cache-Control", "no-store"}};
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (method != nullptr && std::string_view(method) != "GET") return finish(request, 404, {}, "text/plain", headers);
  auto body = read_scoped_asset(uri, host->asset_scope());
  if (!body) return finish(request, 404, {}, "text/plain", headers);
  finish(request, 200, std::move(*body), mime_type_for(uri), headers);
}

// --- Page policy ---------------------------------------------------------------

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer data) {
  const auto* host = static_cast<WebHost*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !std::string_view(uri).starts_with(app_prefix(host->context()))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Reload and zoom keys would lose the viewer's pages or distort the layout.
gboolean filter_keys(GtkWidget*, GdkEventKey* event, gpointer) {
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  switch (event->keyval) {
    case GDK_KEY_F5:
    case GDK_KEY_Reload:
    case GDK_KEY_ZoomIn:
    case GDK_KEY_ZoomOut:
      return TRUE;
    case GDK_KEY_r:
    case GDK_KEY_R:
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
      return control ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

gboolean refuse_scroll_zoom(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

// --- Bridge ----------------------------------------------------------------------

std::string envelope_text(const Answer& answer) {
  AnswerJson envelope = AnswerJson::object();
  envelope["ok"] = answer.has_value();
  if (answer) envelope["value"] = *answer;
  else envelope["error"] = answer.error();
  return envelope.dump(-1, ' ', false, AnswerJson::error_handler_t::replace);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* host = static_cast<WebHost*>(data);
  JSCContext* js = jsc_value_get_context(message);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  auto answer = [js, reply](Answer result) {
    const std::string text = envelope_text(result);
    on_main_thread([js, reply, text] {
      JSCValue* value = jsc_value_new_from_json(js, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  };
  // Only the app's own page may command the back end.
  const char* page = host->view() != nullptr ? webkit_web_view_get_uri(host->view()) : nullptr;
  if (page == nullptr || !std::string_view(page).starts_with(app_prefix(host->context()))) {
    answer(fail("command refused"));
    return TRUE;
  }
  gchar* json_text = jsc_value_to_json(message, 0);
  auto request = parse_json(json_text != nullptr ? json_text : "null");
  g_free(json_text);
  if (!request || !request->is_object() || !request->contains("cmd") || !(*request)["cmd"].is_string()) {
    answer(fail("invalid command message"));
    return TRUE;
  }
  const std::string cmd = (*request)["cmd"].get<std::string>();
  if (tracing()) trace("command " + cmd);
  Json args = request->contains("args") ? std::move((*request)["args"]) : Json::object();
  host->handle_message(cmd, std::move(args), std::move(answer));
  return TRUE;
}

void after_event(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);  // a page that is not listening yet
}

// navigator.language follows the user's locale: "de_DE.UTF-8" gives "de-DE".
std::vector<std::string> preferred_languages() {
  std::vector<std::string> languages;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string entry = *name;
    if (entry == "C" || entry == "POSIX" || entry.find_first_of(".@") != std::string::npos) continue;
    for (char& c : entry) {
      if (c == '_') c = '-';
    }
    languages.push_back(entry);
  }
  if (languages.empty()) languages.push_back("en-US");
  return languages;
}

WebKitWebView* create_view_for_automation(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebHost*>(data)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vellobar");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_view_for_automation), data);
}

// With VELLOBAR_TRACE_STARTUP set, standard error reports the first frame
// painted after the page has loaded ("first-paint") and the first frame painted
// after the front end has drawn its home screen ("home-drawn"; the page marks
// the body with data-ready). The start-up benchmark waits for both.
void report_after_next_paint(WebKitWebView* view, const char* line) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (clock == nullptr) return;
  auto* handler = new gulong(0);
  struct Report {
    const char* line;
    gulong* handler;
  };
  auto* report = new Report{line, handler};
  *handler = g_signal_connect_data(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* painted, gpointer data) {
        auto* r = static_cast<Report*>(data);
        std::fputs(r->line, stderr);
        std::fflush(stderr);
        g_signal_handler_disconnect(painted, *r->handler);
      }),
      report, +[](gpointer data, GClosure*) {
        auto* r = static_cast<Report*>(data);
        delete r->handler;
        delete r;
      },
      GConnectFlags(0));
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

gboolean poll_home_drawn(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  webkit_web_view_evaluate_javascript(
      view, "document.body !== null && document.body.dataset.ready === 'true'", -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        auto* v = WEBKIT_WEB_VIEW(source);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(v, result, nullptr);
        const bool ready = value != nullptr && jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        if (ready) {
          trace("ready");
          report_after_next_paint(v, "vellobar: home-drawn\n");
        } else {
          g_timeout_add(5, poll_home_drawn, v);
        }
      },
      nullptr);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) trace("load-started");
  if (event == WEBKIT_LOAD_COMMITTED) trace("load-committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  trace("load-finished");
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  report_after_next_paint(view, "vellobar: first-paint\n");
  poll_home_drawn(view);
}

gboolean on_signal(gpointer data) {
  static_cast<WebHost*>(data)->quit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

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
  std::vector<const gchar*> language_list;
  for (const std::string& language : languages) language_list.push_back(language.c_str());
  language_list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(web_context_, language_list.data());

  webkit_web_context_register_uri_scheme(web_context_, "app", serve_app, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, "asset", serve_asset, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (const char* scheme : {"app", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script(bridge_script);
  const std::string app_pattern = app_prefix(context_) + "*";
  const gchar* allow[] = {app_pattern.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(content, "script-message-with-reply-received::vellobar", G_CALLBACK(on_bridge_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler, nullptr)) {
    return fail("the web view refused the command bridge");
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(refuse_new_window), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(refuse_scroll_zoom), this);
  // A view asked to close (by automation ending its session) ends the program
  // the ordinary way, so the page folder is removed.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* host = static_cast<WebHost*>(data);
                     if (host->window() != nullptr) gtk_widget_destroy(host->window());
                   }),
                   this);
  // Files dropped onto the window are not opened as pages.
  gtk_drag_dest_unset(GTK_WIDGET(view_));

  const WindowSettings& w = context_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(w.title);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  // The installed icon theme's application icon (the package puts it under
  // the bundle identifier); without it the window manager's default shows.
  gtk_window_set_icon_name(GTK_WINDOW(window_), std::string(context_.identifier).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable ? TRUE : FALSE);
  gtk_widget_set_size_request(GTK_WIDGET(view_), w.min_width, w.min_height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "key-press-event", G_CALLBACK(filter_keys), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<WebHost*>(data)->window_destroyed();
                   }),
                   this);

  const std::string page = std::string(context_.app_origin) + std::string(w.page);
  if (g_getenv("VELLOBAR_TRACE_STARTUP") != nullptr) {
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  }
  webkit_web_view_load_uri(view_, page.c_str());
  gtk_widget_show_all(window_);
  trace("window-shown");

  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, this);
  return {};
}

int WebHost::run() {
  gtk_main();
  return exit_code_.load();
}

void WebHost::window_destroyed() {
  // Late events and answers find no view and are dropped.
  window_ = nullptr;
  view_ = nullptr;
  gtk_main_quit();
}

void WebHost::quit(int code) {
  exit_code_.store(code);
  gtk_main_quit();
}

Status WebHost::request_exit(int code) {
  on_main_thread([this, code] { quit(code); });
  return {};
}

Status WebHost::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::string name(event);
  std::string text = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  on_main_thread([this, name = std::move(name), text = std::move(text)] {
    if (view_ == nullptr) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", name.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", text.c_str());
    const std::string body(deliver_event_body);
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()),
                                                   g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                   after_event, nullptr);
  });
  return {};
}

void WebHost::handle_message(const std::string& cmd, Json args, std::function<void(Answer)> reply) {
  // The host's own commands: the two file dialogs, the version and closing
  // the window. Everything else goes to the dispatcher or is refused.
  if (cmd == "plugin:dialog|open" || cmd == "plugin:dialog|save") {
    const Json options = args.is_object() && args.contains("options") ? args["options"] : Json::object();
    const DialogHost host{window_, options_.automation};
    if (cmd == "plugin:dialog|open") show_open_dialog(host, options, std::move(reply));
    else show_save_dialog(host, options, std::move(reply));
    return;
  }
  if (cmd == "plugin:app|version") return reply(Json(std::string(context_.version)));
  if (cmd == "plugin:window|close") {
    reply(Json(nullptr));
    on_main_thread([this] {
      if (window_ != nullptr) gtk_widget_destroy(window_);
    });
    return;
  }
  if (!dispatcher_.dispatch_command(cmd, std::move(args), reply)) reply(fail(command_not_found_text(cmd)));
}

}  // namespace vb::gtk
