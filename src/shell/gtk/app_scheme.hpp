#pragma once
// The two URL schemes of the web view: app://localhost/ serves the embedded
// front end, asset://localhost/ the OCR language folder (GET only, readable by
// the app origin).
#include <string>

#include "shell/app_context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace vb::gtk {

class WebHost;

// The app origin with its closing slash; every page, navigation and command
// sender must start with it.
std::string app_prefix(const AppContext& context);

// Registers both schemes on `web_context`, secure and CORS-enabled, answered
// for `host`.
void register_app_schemes(WebKitWebContext* web_context, WebHost* host);

}  // namespace vb::gtk
