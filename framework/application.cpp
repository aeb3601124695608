/*
 * Builds the application, runs its main loop and passes window and event work to the main thread.
 * AppBuilder::build assembles the loop, web context, asset scheme and plugins in dependency order;
 * run_loop then queues the setup hook and blocks until the loop quits. Windows live in one table
 * in Impl keyed by label, which building, lookup and event delivery share. Callbacks that may
 * outlast the application hold weak pointers and do nothing once it is gone.
 */
#include "framework/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "framework/app_asset_scheme.h"
#include "framework/application_impl.h"
#include "framework/compat.h"
#include "framework/main_loop_state.h"
#include "framework/main_thread.h"
#include "framework/user_dirs.h"
#include "ostel/build_config.h"

namespace ostel::fw {

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Application::~Application() {
  // Windows first: their signal data refers to the application.
  auto windows = std::move(impl_->windows);
  // The table was moved to a local first, so handlers that run during destruction cannot change
  // the container being walked. The records themselves live until the destructor ends.
  for (auto& [label, record] : windows) gtk_widget_destroy(GTK_WIDGET(record->window.get()));
  impl_->replies.clear();
}

const AppContext& Application::context() const { return impl_->context; }

Result<WebviewWindow> Application::build_window(WindowOptions options) {
  // Two layers of failure come back: an empty outer value means the call never ran on the main
  // thread, while the inner Result carries the error from building the window.
  auto built = run_on_main<Result<WebviewWindow>>(
      [&]() -> Result<WebviewWindow> { return build_window_on_main(*this, std::move(options)); });
  if (!built) return Error{"the event loop no longer runs"};
  return std::move(*built);
}

std::optional<WebviewWindow> Application::get_webview_window(const std::string& label) {
  auto found = run_on_main<bool>([&] { return impl_->find(label) != nullptr; });
  // The answer is only a snapshot: the window may close before the caller uses the handle, which
  // carries the label and not a pointer to the record.
  if (!found || !*found) return std::nullopt;
  return WebviewWindow(shared_from_this(), label);
}

void Application::emit(const std::string& event, const nlohmann::json& payload) {
  emit_text(event, dump_json(payload));
}

void Application::emit(const std::string& event, const nlohmann::ordered_json& payload) {
  // Invalid UTF-8 in a string is replaced with U+FFFD; the default handler would throw. The indent
  // of -1 keeps the text on one line.
  emit_text(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void Application::emit_text(const std::string& event, std::string payload_json) {
  std::weak_ptr<Application> weak = weak_from_this();
  // The closure owns copies of the name and text, so it can run after the caller has returned. On
  // the main thread delivery happens before emit returns; from other threads it happens later, to
  // the windows open at that time.
  auto send = [weak, event, payload_json = std::move(payload_json)] {
    auto app = weak.lock();
    if (!app) return;
    for (auto& [label, record] : app->impl_->windows) dispatch_event(*record, event, payload_json);
  };
  if (is_main_thread()) {
    send();
  } else {
    post_to_main(std::move(send));
  }
}

void Application::exit(int status) {
  // The status is stored before the quit, because run_loop reads it as soon as the loop returns.
  impl_->exit_status.store(status);
  impl_->exit_requested.store(true);
  g_main_loop_quit(impl_->loop.get());  // thread-safe
}

std::vector<std::string> Application::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, record] : impl_->windows) labels.push_back(label);
  return labels;
}

GtkWindow* Application::native_window(const std::string& label) const {
  auto* record = impl_->find(label);
  return record ? record->window.get() : nullptr;
}

WebKitWebView* Application::native_webview(const std::string& label) const {
  auto* record = impl_->find(label);
  return record ? record->webview.get() : nullptr;
}

// The pointer leads into the window's record, so do not keep it beyond the life of that window.
ResourceTable* Application::resources(const std::string& webview_label) {
  auto* record = impl_->find(webview_label);
  return record ? &record->resources : nullptr;
}

namespace {

gboolean run_setup_hook(gpointer data) {
  auto* weak = static_cast<std::weak_ptr<Application>*>(data);
  auto app = weak->lock();
  if (!app) return G_SOURCE_REMOVE;
  // Moving the hook out leaves its captures to be released when this callback returns, not when
  // the application ends.
  auto hook = std::move(app->impl().setup);
  if (hook) {
    auto result = hook(app);
    if (!result) {
      std::fprintf(stderr, "Failed to setup app: %s\n", result.error().c_str());
      std::abort();
    }
  }
  return G_SOURCE_REMOVE;
}

void free_weak_app(gpointer data) { delete static_cast<std::weak_ptr<Application>*>(data); }

}  // namespace

int Application::run_loop() {
  detail::main_loop_started();
  // The setup hook runs first, before anything posted meanwhile.
  g_idle_add_full(G_PRIORITY_HIGH, run_setup_hook, new std::weak_ptr<Application>(weak_from_this()),
                  free_weak_app);
  g_main_loop_run(impl_->loop.get());
  detail::main_loop_ended();
  return impl_->exit_status.load();
}

AppBuilder::AppBuilder(AppContext context) : context_(std::move(context)) {}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<std::shared_ptr<Application>> AppBuilder::build() {
  // A builder works once, even if the build fails: later steps move the context, handler and hook
  // out of it.
  if (built_) return Error{"the application was already built"};
  built_ = true;

  {
    // GTK gets an empty command line, so it neither reads nor removes any of the process's
    // arguments.
    int argc = 0;
    char** argv = nullptr;
    GErrorPtr error;
    if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, error.out())) {
      std::fprintf(stderr, "Failed to initialize gtk backend!: %s\n",
                   error ? error.message().c_str() : "cannot open the display");
      std::abort();
    }
  }
  detail::bind_main_thread();

  auto impl = std::make_unique<Application::Impl>();
  // No GtkApplication and so no application id: a process owns no name on the session
  // bus, and every process is an application of its own.
  impl->loop.reset(g_main_loop_new(nullptr, FALSE));
  if (!impl->loop) return Error{"cannot create the event loop"};

  const std::string& identifier = context_.config.identifier;
  // Checked before the data manager is made, since both the data and cache directories are derived
  // from the identifier.
  if (identifier.empty()) return Error{"the application has no identifier"};
  impl->data_manager =
      compat::new_data_manager(app_data_dir(identifier), app_cache_dir(identifier));
  impl->web_context = compat::new_web_context(impl->data_manager.get());
  if (!impl->web_context) return Error{"cannot create the web context"};

#if OSTEL_HAS_TEST_TRUST_CERT
  {
    GErrorPtr error;
    impl->test_trust_cert =
        adopt_gref(g_tls_certificate_new_from_file(ostel::build::test_trust_cert, error.out()));
    if (!impl->test_trust_cert)
      return Error{"cannot read the test trust certificate: " + error.message()};
  }
#endif

  // The identifier reference above points into context_, so it must not be used after this move.
  impl->context = std::move(context_);
  impl->handler = std::move(handler_);
  impl->setup = std::move(setup_);
  if (impl->context.assets) impl->context.assets->setup();

  auto app = std::make_shared<Application>(std::move(impl));
  // Both this and the scheme registration need the shared pointer, so they cannot move into the
  // constructor.
  app->impl().self = app;
  register_app_asset_scheme(app);

  app->impl().plugins = make_core_plugins();
  for (auto& plugin : app->impl().plugins) {
    if (!plugin) return Error{"a core plugin could not be created"};
    // Looking a name up yields one plugin. If two share a name, the lookup returns a different
    // object for one of them, and the build stops there.
    if (app->impl().plugin(plugin->name()) != plugin.get())
      return Error{"plugin " + std::string(plugin->name()) + " is registered twice"};
    auto ready = plugin->initialize(*app);
    if (!ready)
      return Error{"plugin " + std::string(plugin->name()) +
                   " failed to initialize: " + ready.error()};
  }
  return app;
}

void AppBuilder::run() {
  auto app = build();
  if (!app) {
    std::fprintf(stderr, "error while running ostel desktop shell: %s\n", app.error().c_str());
    std::abort();
  }
  int status = app.value()->run_loop();
  // std::exit does not unwind the stack, so this reference is never released and ~Application does
  // not run on this path. Work that must happen at shutdown cannot rely on that destructor.
  std::exit(status);
}

}  // namespace ostel::fw
