/*
 * Serves assets by slash-prefixed key, so "index.html" is read as "/index.html", and reports the
 * version.
 */
#include "shell/standard_app.hpp"

#include "shell/app_context.hpp"

namespace vb {

std::optional<std::string> StandardApp::asset(std::string_view path) const {
  std::string key = "/";
  key.append(path);
  return assets_.read(key);
}

std::string_view StandardApp::version() const { return app_version; }

}  // namespace vb
