// Building a webview window: the GTK window, its WebKit view in the shared web context,
// the framework's page scripts and the window's own, and the signals the framework needs.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>

#include "framework/app_asset_scheme.h"
#include "framework/application_impl.h"
#include "framework/compat.h"
#include "framework/main_thread.h"
#include "ostel/build_config.h"
#include "url/url.h"

namespace ostel::fw {
namespace {

struct WindowSignalData {
  std::weak_ptr<Application> app;
  std::string label;

  // The live application and window record, or nothing.
  std::pair<std::shared_ptr<Application>, WindowRecord*> resolve() const {
    auto locked = app.lock();
    if (!locked) return {nullptr, nullptr};
    auto* record = locked->impl().find(label);
    return {record ? locked : nullptr, record};
  }
};

std::unique_ptr<WindowSignalData> signal_data(Application& app, const std::string& label) {
  return std::make_unique<WindowSignalData>(WindowSignalData{app.weak_from_this(), label});
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* d = static_cast<WindowSignalData*>(data);
  auto [app, record] = d->resolve();
  if (!record) return;
  auto& impl = app->impl();
  // Moved out first: the record's holders must not outlive this handler's view of it.
  auto owned = std::move(impl.windows[d->label]);
  impl.windows.erase(d->label);
  impl.channel_data.drop_webview(d->label);
  // Replies of the gone view are released unanswered; nobody is left to read them.
  std::erase_if(impl.replies, [&](const auto& r) { return r.second.webview_label == d->label; });
  if (impl.windows.empty() && !impl.exit_requested.load()) g_main_loop_quit(impl.loop.get());
}

void run_hooks(WindowSignalData* d, WindowEvent event) {
  auto [app, record] = d->resolve();
  if (!record) return;
  auto hooks = record->hooks;  // a hook may register another
  for (auto& hook : hooks) hook(event);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  run_hooks(static_cast<WindowSignalData*>(data), WindowEvent::FocusGained);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  run_hooks(static_cast<WindowSignalData*>(data), WindowEvent::FocusLost);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto [app, record] = static_cast<WindowSignalData*>(data)->resolve();
  if (!record) return;
  // A new document: the old page's listeners and unread large answers are gone with it.
  record->listeners.clear();
  app->impl().channel_data.drop_webview(record->label);
}

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection,
                           guint, guint, gpointer data) {
  auto [app, record] = static_cast<WindowSignalData*>(data)->resolve();
  if (!record) return;
  GUniquePtr<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(selection));
  if (!uris) return;
  Json paths = Json::array();
  for (gchar** uri = uris.get(); *uri; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.push_back(path.str());
  }
  if (!paths.empty())
    dispatch_event(*record, "ostel://drag-drop", dump_json(Json{{"paths", paths}}));
}

#if OSTEL_HAS_TEST_TRUST_CERT
// Test builds only: the one test certificate is accepted for whichever host presents it,
// once per host and window; false when it was already allowed there.
bool allow_test_cert(Application::Impl& impl, WindowRecord& record, const std::string& uri) {
  auto parsed = url::parse(uri);
  if (!parsed || !parsed->has_host()) return false;
  std::string host = parsed->hostname();
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  if (!record.trusted_hosts.insert(host).second) return false;
  compat::allow_tls_certificate(impl.web_context.get(), impl.test_trust_cert.get(), host.c_str());
  return true;
}

gboolean on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags, gpointer data) {
  auto [app, record] = static_cast<WindowSignalData*>(data)->resolve();
  if (!record || !certificate) return FALSE;
  auto& impl = app->impl();
  if (!impl.test_trust_cert || !g_tls_certificate_is_same(certificate, impl.test_trust_cert.get()))
    return FALSE;
  std::string uri = failing_uri ? failing_uri : "";
  // Once per host: a second failure with the same certificate is a real error.
  if (!allow_test_cert(impl, *record, uri)) {
    std::fprintf(stderr, "ostel: the test certificate was already allowed for %s; the load fails\n",
                 uri.c_str());
    return FALSE;
  }
  // Loaded again once this failure has been handled: a load started inside the handler can
  // be cancelled by WebKit's own clean-up of the failed one, and then nothing loads.
  post_to_main([weak = std::make_shared<GWeak<WebKitWebView>>(view), uri = std::move(uri)] {
    if (auto live = weak->lock()) webkit_web_view_load_uri(live.get(), uri.c_str());
  });
  return TRUE;
}
#endif

Result<GRef<GdkPixbuf>> icon_pixbuf(const WindowIcon& icon) {
  std::size_t need = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < need)
    return Error{"the window icon's pixels do not fill its size"};
  GUniquePtr<GBytes, g_bytes_unref> bytes(g_bytes_new(icon.rgba.data(), need));
  auto pixbuf = adopt_gref(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  if (!pixbuf) return Error{"cannot make the window icon"};
  return pixbuf;
}

}  // namespace

Result<WebviewWindow> build_window_on_main(Application& app, WindowOptions options) {
  auto& impl = app.impl();
  if (options.label.empty()) return Error{"a webview window needs a label"};
  if (impl.find(options.label))
    return Error{"a webview window with the label `" + options.label + "` already exists"};

  std::string address = options.external_url ? options.url : app_asset_url(options.url);
  if (options.external_url && !url::parse(address))
    return Error{"invalid window address: " + address};

  std::optional<WindowIcon> icon = options.icon ? options.icon : impl.context.window_icon;
  GRef<GdkPixbuf> pixbuf;
  if (icon) {
    auto made = icon_pixbuf(*icon);
    if (!made) return Error{made.error()};
    pixbuf = std::move(made).value();
  }

  auto record = std::make_unique<WindowRecord>();
  record->label = options.label;
  record->content = adopt_gref(webkit_user_content_manager_new());
  WebKitUserContentManager* content = record->content.get();
  // The handler exists in the channel's own world only, and that world's script runs in
  // the top frame only: no page script and no sub-frame can post to it.
  if (!compat::register_reply_handler(content, kChannelHandlerName, kChannelWorldName))
    return Error{"cannot register the command channel"};
  compat::add_user_script(content, transport_script(), true, kChannelWorldName);
  compat::add_user_script(content, page_channel_script(), true, nullptr);
  if (impl.context.config.global_script_api && impl.context.global_api_scripts) {
    for (auto script : *impl.context.global_api_scripts)
      compat::add_user_script(content, std::string(script), true, nullptr);
  }
  for (const auto& script : options.page_scripts)
    compat::add_user_script(content, script.source, script.main_frame_only, nullptr);

  record->webview = compat::new_web_view(impl.web_context.get(), record->content.get());
  if (!record->webview) return Error{"cannot create the web view"};
  record->window = ref_gref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  if (!record->window) return Error{"cannot create the window"};

  GtkWindow* window = record->window.get();
  WebKitWebView* view = record->webview.get();
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(options.width),
                              static_cast<int>(options.height));
  if (options.min_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(options.min_size->first);
    hints.min_height = static_cast<int>(options.min_size->second);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    record->min_size = {hints.min_width, hints.min_height};
  }
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_focus_on_map(window, options.focus);
  if (pixbuf) gtk_window_set_icon(window, pixbuf.get());
  gtk_container_add(GTK_CONTAINER(window), as_widget(view));

  connect_command_channel(app, *record);
  if (options.drag_drop_handler)
    record->drag_drop_handler = connect_owned(view, "drag-data-received", on_drag_data_received,
                                              signal_data(app, options.label));
  connect_owned(window, "destroy", on_window_destroyed, signal_data(app, options.label));
  connect_owned(window, "focus-in-event", on_focus_in, signal_data(app, options.label));
  connect_owned(window, "focus-out-event", on_focus_out, signal_data(app, options.label));
  connect_owned(view, "load-changed", on_load_changed, signal_data(app, options.label));
#if OSTEL_HAS_TEST_TRUST_CERT
  connect_owned(view, "load-failed-with-tls-errors", on_tls_error, signal_data(app, options.label));
#endif

#if OSTEL_HAS_TEST_TRUST_CERT
  // Allowed before the first load, not after its TLS error: WebKit at times ends that first
  // load as cancelled instead of reporting the error, shows its "Operation was cancelled"
  // page and never calls the handler, so the window stays on that page.
  if (impl.test_trust_cert) allow_test_cert(impl, *record, address);
#endif
  impl.windows.emplace(options.label, std::move(record));
  if (options.maximized) gtk_window_maximize(window);
  gtk_widget_show(as_widget(view));
  if (options.visible) {
    gtk_widget_show(as_widget(window));
    if (options.focus) gtk_window_present(window);
  }
  webkit_web_view_load_uri(view, address.c_str());
  return WebviewWindow(app.shared_from_this(), options.label);
}

}  // namespace ostel::fw
