#include "framework/webview_window.h"

#include "framework/application_impl.h"
#include "framework/compat.h"
#include "framework/main_thread.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace ostel::fw {
namespace {

// Runs op with the window's record on the main thread and waits for it, so operations
// from one thread take effect in the order they were called.
template <class T, class Op>
Result<T> with_record(const std::weak_ptr<Application>& weak, const std::string& label, Op op) {
  auto app = weak.lock();
  if (!app) return Error{"the application is gone"};
  auto done = run_on_main<Result<T>>([&]() -> Result<T> {
    auto* record = app->impl().find(label);
    if (!record) return Error{"webview window `" + label + "` is gone"};
    return op(*record);
  });
  if (!done) return Error{"the event loop no longer runs"};
  return std::move(*done);
}

template <class Op>
Result<void> window_op(const std::weak_ptr<Application>& weak, const std::string& label, Op op) {
  return with_record<void>(weak, label, [&](WindowRecord& record) -> Result<void> {
    op(record.window.get());
    return {};
  });
}

void finish_clear(GObject* source, GAsyncResult* result, gpointer data) {
  // Called exactly once by GIO, so the callback frees its own data.
  std::unique_ptr<std::pair<std::weak_ptr<Application>, std::string>> owned(
      static_cast<std::pair<std::weak_ptr<Application>, std::string>*>(data));
  GErrorPtr error;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                error.out()))
    std::fprintf(stderr, "ostel: clearing website data failed: %s\n", error.message().c_str());
  auto app = owned->first.lock();
  if (!app) return;
  auto* record = app->impl().find(owned->second);
  if (!record) return;
  record->clearing = false;
  if (auto next = std::move(record->deferred_navigation)) {
    record->deferred_navigation.reset();
    webkit_web_view_load_uri(record->webview.get(), next->c_str());
  }
}

}  // namespace

WebviewWindow::WebviewWindow(std::shared_ptr<Application> app, std::string label)
    : app_(app), label_(std::move(label)) {}

Result<void> WebviewWindow::show() const {
  return window_op(app_, label_, [](GtkWindow* w) { gtk_widget_show(as_widget(w)); });
}

Result<void> WebviewWindow::focus() const {
  return window_op(app_, label_, [](GtkWindow* w) { gtk_window_present(w); });
}

Result<void> WebviewWindow::close() const {
  // Destroyed at once (not through a delete event, which GTK sends from an idle), so an
  // operation after close() finds the window gone.
  return window_op(app_, label_, [](GtkWindow* w) { gtk_widget_destroy(as_widget(w)); });
}

Result<void> WebviewWindow::set_inner_size(double width, double height) const {
  if (!(width >= 1 && height >= 1 && width <= 1e6 && height <= 1e6))
    return Error{"invalid window size"};
  return with_record<void>(app_, label_, [&](WindowRecord& r) -> Result<void> {
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    gtk_window_resize(r.window.get(), w, h);
    r.requested_size = {std::max(w, r.min_size.first), std::max(h, r.min_size.second)};
    return {};
  });
}

Result<void> WebviewWindow::center() const {
  return with_record<void>(app_, label_, [](WindowRecord& r) -> Result<void> {
    GtkWindow* w = r.window.get();
    GdkDisplay* display = gtk_widget_get_display(as_widget(w));
    GdkWindow* native = gtk_widget_get_window(as_widget(w));
    GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native)
                                 : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(w, &width, &height);
    // GTK sends the queued size and this move to the X server together, so the window is
    // centred on the size it is about to take.
    if (r.requested_size) std::tie(width, height) = *std::exchange(r.requested_size, {});
    gtk_window_move(w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return {};
  });
}

Result<void> WebviewWindow::maximize() const {
  return window_op(app_, label_, [](GtkWindow* w) { gtk_window_maximize(w); });
}

Result<void> WebviewWindow::unmaximize() const {
  return window_op(app_, label_, [](GtkWindow* w) { gtk_window_unmaximize(w); });
}

Result<void> WebviewWindow::set_fullscreen(bool on) const {
  return window_op(app_, label_, [on](GtkWindow* w) {
    if (on) {
      gtk_window_fullscreen(w);
    } else {
      gtk_window_unfullscreen(w);
    }
  });
}

Result<void> WebviewWindow::set_decorations(bool on) const {
  return window_op(app_, label_, [on](GtkWindow* w) { gtk_window_set_decorated(w, on); });
}

Result<void> WebviewWindow::set_title(std::string title) const {
  return window_op(app_, label_, [&](GtkWindow* w) { gtk_window_set_title(w, title.c_str()); });
}

Result<void> WebviewWindow::on_window_event(WindowEventHook hook) const {
  auto app = app_.lock();
  if (!app) return Error{"the application is gone"};
  auto exists = run_on_main<bool>([&] { return app->impl().find(label_) != nullptr; });
  if (!exists) return Error{"the event loop no longer runs"};
  if (!*exists) return Error{"webview window `" + label_ + "` is gone"};
  // Delivered through the loop, so a hook registered during setup starts after it.
  std::weak_ptr<Application> weak = app;
  bool posted = post_to_main([weak, label = label_, hook = std::move(hook)]() mutable {
    auto locked = weak.lock();
    if (!locked) return;
    if (auto* record = locked->impl().find(label)) record->hooks.push_back(std::move(hook));
  });
  if (!posted) return Error{"the event loop no longer runs"};
  return {};
}

Result<std::string> WebviewWindow::url() const {
  return with_record<std::string>(app_, label_, [](WindowRecord& r) -> Result<std::string> {
    const char* uri = webkit_web_view_get_uri(r.webview.get());
    return std::string(uri ? uri : "");
  });
}

Result<void> WebviewWindow::navigate(std::string url) const {
  return with_record<void>(app_, label_, [&](WindowRecord& r) -> Result<void> {
    if (r.clearing) {
      r.deferred_navigation = std::move(url);
    } else {
      webkit_web_view_load_uri(r.webview.get(), url.c_str());
    }
    return {};
  });
}

Result<void> WebviewWindow::clear_all_browsing_data() const {
  return with_record<void>(app_, label_, [&](WindowRecord& r) -> Result<void> {
    auto app = app_.lock();
    // A navigation asked for after this waits until the data is gone, so the next page
    // cannot find the old cookies.
    r.clearing = true;
    webkit_website_data_manager_clear(
        app->impl().data_manager.get(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, finish_clear,
        new std::pair<std::weak_ptr<Application>, std::string>(app_, label_));
    return {};
  });
}

Result<void> WebviewWindow::with_webview(std::function<void(WebKitWebView*)> f) const {
  return with_record<void>(app_, label_, [&](WindowRecord& r) -> Result<void> {
    f(r.webview.get());
    return {};
  });
}

}  // namespace ostel::fw
