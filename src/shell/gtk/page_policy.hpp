#pragma once
// What the page may not do: open windows, navigate away from the app origin,
// open dropped files, reload or zoom.
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace vb::gtk {

class WebHost;

// Refuses new windows, navigation outside the app origin, Ctrl+scroll zoom and
// dropped files on `view`.
void apply_view_policy(WebKitWebView* view, WebHost* host);
// Swallows the reload and zoom keys on `window`.
void apply_window_policy(GtkWidget* window, WebHost* host);

}  // namespace vb::gtk
