#pragma once
#include <string_view>

namespace vb::gtk {

// The page's only way to the back end, injected at document start into the
// main frame of app pages: window.vellobar with core.invoke and
// core.convertFileSrc, event.listen, app.getVersion, window.close, and
// dialog.open / dialog.save.
extern const std::string_view bridge_script;

// The name of the script message handler the bridge posts to.
inline constexpr const char* bridge_handler = "vellobar";

// Calls the bridge's event delivery with (name, payload-as-JSON-text) passed as
// arguments, so no event text is ever pasted into script source.
inline constexpr std::string_view deliver_event_body = "window.__vellobarDeliver(name, payload);";

}  // namespace vb::gtk
