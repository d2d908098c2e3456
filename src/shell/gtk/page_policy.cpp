/*
 * Connects handlers to the web view and its window that stop unwanted actions before WebKit or GTK
 * carries them out. In the policy, key and scroll handlers TRUE means the event is dealt with and
 * goes no further, while FALSE leaves it to the default handling. The view policy must be applied
 * before the first load for that load to pass through it as well.
 */
#include "shell/gtk/page_policy.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/web_host.hpp"

namespace vb::gtk {
namespace {

// A new-window request is refused whatever its address. A navigation goes on only if its address
// starts with the app prefix, and one without an address is refused. Other decisions, such as
// those on responses, keep WebKit's default.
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

// A null result tells WebKit that no view was made, so the page's request for a window comes to
// nothing.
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
      // These keys are also ordinary typing: a plain "r" or "0" must still reach the page's text
      // fields, and only the Ctrl combination is swallowed.
      return control ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

// Plain scrolling passes through to the page; only with Ctrl held does the event stop here.
gboolean refuse_scroll_zoom(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

}  // namespace

void apply_view_policy(WebKitWebView* view, WebHost* host) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), host);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), host);
  g_signal_connect(view, "scroll-event", G_CALLBACK(refuse_scroll_zoom), host);
  // Files dropped onto the window are not opened as pages.
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

void apply_window_policy(GtkWidget* window, WebHost* host) {
  // Key events reach the top-level window before the focused widget, so swallowing them here keeps
  // them from the web view.
  g_signal_connect(window, "key-press-event", G_CALLBACK(filter_keys), host);
}

}  // namespace vb::gtk
