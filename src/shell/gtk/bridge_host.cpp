/*
 * Carries commands from the page to the back end and events the other way. A script message is
 * checked against the page's address, parsed and passed to WebHost::handle_message, which answers
 * it itself or hands it to the dispatcher. Answers and events may start on other threads, so they
 * are turned into text first and the web view is touched only in steps passed to on_main_thread.
 * The host pointer is held raw by the signal and by those steps, so the host must outlive them.
 */
#include "shell/gtk/bridge_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/json.hpp"
#include "shell/commands.hpp"
#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/file_dialogs.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/startup_trace.hpp"
#include "shell/gtk/web_host.hpp"

namespace vb::gtk {
namespace {

// Exactly one of "value" and "error" is present, as "ok" says: 3 gives {"ok":true,"value":3}.
// Invalid UTF-8 is replaced, so an odd file name cannot make the answer throw.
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
  // The answer may come from a pool thread long after this handler has returned, so both objects
  // are kept alive here and released in the main-thread step below. That balance holds only if
  // `answer` is called exactly once: no call leaks them, and a second would release them twice.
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
  // The address is read anew for each message, so a view that has moved elsewhere is refused; so
  // is a missing view or address.
  if (page == nullptr || !std::string_view(page).starts_with(app_prefix(host->context()))) {
    answer(fail("command refused"));
    return TRUE;
  }
  // A message that has no JSON form yields null here; it is then parsed as "null" and refused
  // below as not being an object.
  gchar* json_text = jsc_value_to_json(message, 0);
  auto request = parse_json(json_text != nullptr ? json_text : "null");
  g_free(json_text);
  if (!request || !request->is_object() || !request->contains("cmd") || !(*request)["cmd"].is_string()) {
    answer(fail("invalid command message"));
    return TRUE;
  }
  const std::string cmd = (*request)["cmd"].get<std::string>();
  if (tracing()) trace("command " + cmd);
  // Missing arguments become an empty object, so the bodies can look up names without a special
  // case.
  Json args = request->contains("args") ? std::move((*request)["args"]) : Json::object();
  host->handle_message(cmd, std::move(args), std::move(answer));
  return TRUE;
}

// The call must be finished to collect its result and error; both are dropped, since nobody waits
// for an event's outcome.
void after_event(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);  // a page that is not listening yet
}

}  // namespace

WebKitUserContentManager* make_bridge_content(WebHost* host) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script(bridge_script);
  const std::string app_pattern = app_prefix(host->context()) + "*";
  const gchar* allow[] = {app_pattern.c_str(), nullptr};
  // Injected at document start, so the page's own scripts find the bridge already there; the
  // pattern and the top-frame setting keep it out of other pages and embedded frames.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect(content, "script-message-with-reply-received::vellobar", G_CALLBACK(on_bridge_message), host);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler, nullptr)) {
    g_object_unref(content);
    return nullptr;
  }
  return content;
}

// The payload is serialised before returning, so the caller's object need not outlive the call.
// Success means only that the event was queued: if the view is gone by then, the event is dropped.
Status WebHost::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::string name(event);
  std::string text = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  on_main_thread([this, name = std::move(name), text = std::move(text)] {
    if (view_ == nullptr) return;
    GVariantDict arguments;
    // These keys become the variables that the script body in deliver_event_body can use.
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
    // The answer is sent first, so its main-thread step is handed over before the one that
    // destroys the window and the page waiting in it.
    reply(Json(nullptr));
    on_main_thread([this] {
      if (window_ != nullptr) gtk_widget_destroy(window_);
    });
    return;
  }
  // `reply` is passed as a copy, so it is still usable here; false means the dispatcher did not
  // call it, so the page still gets one answer.
  if (!dispatcher_.dispatch_command(cmd, std::move(args), reply)) reply(fail(command_not_found_text(cmd)));
}

}  // namespace vb::gtk
