#pragma once
// The window `main` with its web view: serves the embedded front end from
// app://localhost/, the OCR language folder through asset://localhost/, and
// carries commands and events between the page and the dispatcher.
// The window and its lifecycle are in web_host.cpp; the URL schemes in
// app_scheme.cpp, what the page may not do in page_policy.cpp, and the command
// bridge (with emit and handle_message) in bridge_host.cpp.
#include <atomic>
#include <filesystem>
#include <memory>
#include <span>

#include "shell/app_context.hpp"
#include "shell/blocking_pool.hpp"
#include "shell/dispatcher.hpp"
#include "shell/standard_app.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GtkWidget GtkWidget;

namespace vb::gtk {

struct HostOptions {
  bool automation = false;  // let WebKitWebDriver drive this view
};

class WebHost final : public StandardApp {
 public:
  WebHost(const AppContext& context, std::span<const CommandSpec> commands, Environment environment, Session* session,
          HostOptions options);
  ~WebHost() override;

  // Builds the window and shows it; an error names what could not be built.
  Status open_window();
  // Runs the event loop until the window closes, a signal ends it or
  // request_exit; answers the exit code.
  int run();

  Status emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  Status request_exit(int code) override;

  // Main-thread internals used by the GTK callbacks.
  void handle_message(const std::string& cmd, Json args, std::function<void(Answer)> reply);
  void quit(int code);
  void window_destroyed();
  const AppContext& context() const { return context_; }
  std::filesystem::path asset_scope() const;
  WebKitWebView* view() const { return view_; }
  GtkWidget* window() const { return window_; }

 private:
  const AppContext& context_;
  HostOptions options_;
  BlockingPool pool_;
  Dispatcher dispatcher_;
  std::atomic<int> exit_code_{0};
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
};

}  // namespace vb::gtk
