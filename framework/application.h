// The application: builder, run loop, managed state, windows and events.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_context.h"
#include "framework/command_request.h"
#include "framework/resource_table.h"
#include "framework/result.h"
#include "framework/webview_window.h"

typedef struct _GtkWindow GtkWindow;

namespace ostel::fw {

// The setup hook: runs once on the main thread when the loop starts. An error ends the
// process with "Failed to setup app: " and the text.
using SetupHook = std::function<Result<void>(const std::shared_ptr<Application>&)>;

class Application : public std::enable_shared_from_this<Application> {
 public:
  struct Impl;
  explicit Application(std::unique_ptr<Impl> impl);
  ~Application();

  const AppContext& context() const;

  // Managed state keyed by type: the first value of a type wins.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(state_mutex_);
    auto [it, inserted] =
        state_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
    return inserted;
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Builds a window (from any thread; marshalled to the main thread). A label that an
  // open window already has fails.
  Result<WebviewWindow> build_window(WindowOptions options);
  std::optional<WebviewWindow> get_webview_window(const std::string& label);

  // Emits an event with a JSON payload to every listener of every webview.
  void emit(const std::string& event, const nlohmann::json& payload);
  // The same, for a payload whose members must reach the page in the order they were built.
  void emit(const std::string& event, const nlohmann::ordered_json& payload);

  // Ends the event loop (from any thread); the process exits with status.
  void exit(int status);

  // Runs the event loop on the calling (main) thread: the setup hook first, then until an
  // exit request or the last window's close. Returns the loop's exit status. run_loop is
  // for tests; the shell uses AppBuilder::run, which exits the process with this status.
  int run_loop();

  // Main thread only: the open windows, and their native objects (nullptr when gone).
  std::vector<std::string> window_labels() const;
  GtkWindow* native_window(const std::string& label) const;
  WebKitWebView* native_webview(const std::string& label) const;
  // The resources a webview's pages hold by id; nullptr when the webview is gone.
  ResourceTable* resources(const std::string& webview_label);

  Impl& impl() { return *impl_; }

 private:
  // payload_json: compact JSON text, delivered as written.
  void emit_text(const std::string& event, std::string payload_json);
  std::unique_ptr<Impl> impl_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

class AppBuilder {
 public:
  explicit AppBuilder(AppContext context);
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& setup(SetupHook hook);
  // Initialises GTK (a failure aborts with "Failed to initialize gtk backend!: " and the
  // error), makes the channel key, the web context with the app-asset scheme and the
  // event loop, and registers and initialises the core plugins. An error when the loop
  // cannot be created or a plugin cannot be registered or initialised.
  Result<std::shared_ptr<Application>> build();
  // build(), then the loop; exits the process with the loop's status. A build error ends
  // the process with "error while running ostel desktop shell: " and the error.
  [[noreturn]] void run();

 private:
  AppContext context_;
  InvokeHandler handler_;
  SetupHook setup_;
  bool built_ = false;
};

}  // namespace ostel::fw
