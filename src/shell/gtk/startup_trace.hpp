#pragma once
// With VELLOBAR_TRACE_STARTUP set, standard error names the steps of the start
// as they happen ("vellobar: trace <step>"); the start-up benchmark stamps
// each line as it arrives.
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace vb::gtk {

bool tracing();
void trace(std::string_view step);

// Reports the first frame painted after the page has loaded ("first-paint")
// and the first frame painted after the front end has drawn its home screen
// ("home-drawn"; the page marks the body with data-ready). The start-up
// benchmark waits for both.
void trace_page_load(WebKitWebView* view);

}  // namespace vb::gtk
