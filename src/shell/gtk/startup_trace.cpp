/*
 * Writes start-up milestones to standard error, flushing each line so that a reader on a pipe gets
 * it without delay. Once the first page load finishes, the next painted frame is reported and the
 * page is polled for its ready mark, after which one more frame is reported. The load and paint
 * handlers disconnect themselves after that one use.
 */
#include "shell/gtk/startup_trace.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace vb::gtk {
namespace {

// Only the pointer to line is kept until the paint, so it must outlive the wait; the callers pass
// literals. Without a frame clock, as before the widget is realized, nothing is reported.
void report_after_next_paint(WebKitWebView* view, const char* line) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (clock == nullptr) return;
  // The id exists only once the connect call has returned, yet the callback needs it to disconnect
  // itself, so both share it on the heap.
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
        // Makes the report fire once and lets GLib run the notifier below, which frees the report
        // and the id.
        g_signal_handler_disconnect(painted, *r->handler);
      }),
      report, +[](gpointer data, GClosure*) {
        auto* r = static_cast<Report*>(data);
        delete r->handler;
        delete r;
      },
      GConnectFlags(0));
  // A page that has finished drawing may not paint again by itself, so a frame is asked for.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

gboolean poll_home_drawn(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  webkit_web_view_evaluate_javascript(
      view, "document.body !== null && document.body.dataset.ready === 'true'", -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        auto* v = WEBKIT_WEB_VIEW(source);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(v, result, nullptr);
        // A failed evaluation gives no value and counts as not ready, so polling goes on.
        const bool ready = value != nullptr && jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        if (ready) {
          trace("ready");
          report_after_next_paint(v, "vellobar: home-drawn\n");
        } else {
          // The next poll is timed from this answer, so two polls never overlap.
          g_timeout_add(5, poll_home_drawn, v);
        }
      },
      nullptr);
  // Each timer fires once; the answer above starts the next one if it is needed.
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) trace("load-started");
  if (event == WEBKIT_LOAD_COMMITTED) trace("load-committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  trace("load-finished");
  // Later loads in the same view are not traced.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  report_after_next_paint(view, "vellobar: first-paint\n");
  poll_home_drawn(view);
}

}  // namespace

bool tracing() {
  // The environment is read on the first call only, and later changes have no effect.
  static const bool on = g_getenv("VELLOBAR_TRACE_STARTUP") != nullptr;
  return on;
}

void trace(std::string_view step) {
  if (!tracing()) return;
  const std::string line = "vellobar: trace " + std::string(step) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void trace_page_load(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace vb::gtk
