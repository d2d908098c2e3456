#pragma once
// The host's end of the command bridge: the script injected into app pages,
// the script messages it posts (answered with an {ok, value | error}
// envelope), and the events pushed back to the page. WebHost::emit and
// WebHost::handle_message live in bridge_host.cpp as well.
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace vb::gtk {

class WebHost;

// A content manager that injects the bridge into the app's own pages and hands
// their commands to `host`; null when the web view refused the message handler.
WebKitUserContentManager* make_bridge_content(WebHost* host);

}  // namespace vb::gtk
