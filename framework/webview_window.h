// Webview windows: options to build one, and a small copyable handle whose every
// operation runs on the GTK main thread, in the order it was called.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_context.h"
#include "framework/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace ostel::fw {

class Application;

struct PageScript {
  std::string source;
  bool main_frame_only = true;
};

struct WindowOptions {
  std::string label;
  // An external URL ("https://...") or a path of the app-asset scheme ("index.html").
  std::string url;
  bool external_url = true;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<std::pair<double, double>> min_size;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool decorations = true;
  bool drag_drop_handler = true;
  std::vector<PageScript> page_scripts;
  std::optional<WindowIcon> icon;  // default: the context's window icon
};

enum class WindowEvent { FocusGained, FocusLost };
using WindowEventHook = std::function<void(WindowEvent)>;

class WebviewWindow {
 public:
  WebviewWindow(std::shared_ptr<Application> app, std::string label);

  const std::string& label() const { return label_; }
  std::shared_ptr<Application> app() const { return app_.lock(); }

  // Window operations. A handle whose window is gone answers with an error.
  Result<void> show() const;
  Result<void> focus() const;
  Result<void> close() const;
  Result<void> set_inner_size(double width, double height) const;
  Result<void> center() const;
  Result<void> maximize() const;
  Result<void> unmaximize() const;
  Result<void> set_fullscreen(bool on) const;
  Result<void> set_decorations(bool on) const;
  Result<void> set_title(std::string title) const;

  // Called on the main thread for focus changes; delivered through the event loop.
  Result<void> on_window_event(WindowEventHook hook) const;

  // Webview operations.
  Result<std::string> url() const;  // the current URL
  Result<void> navigate(std::string url) const;
  Result<void> clear_all_browsing_data() const;
  // Runs f with the native view on the main thread (at once when called there).
  Result<void> with_webview(std::function<void(WebKitWebView*)> f) const;

 private:
  std::weak_ptr<Application> app_;
  std::string label_;
};

}  // namespace ostel::fw
