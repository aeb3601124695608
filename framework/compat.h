// WebKitGTK and GTK version differences, in one place. The framework targets the 4.1 API
// of WebKitGTK 2.40 or newer (script messages with a reply, evaluate_javascript).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "base/glib_ptr.h"

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or newer is needed (script message replies)"
#endif

namespace ostel::fw::compat {

// The 4.1 API keeps website data on the web context's data manager (the 6.0 API moved it
// to WebKitNetworkSession).
inline base::GRef<WebKitWebsiteDataManager> new_data_manager(const std::string& data_dir,
                                                             const std::string& cache_dir) {
  return base::adopt_gref(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
}

inline base::GRef<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* manager) {
  return base::adopt_gref(webkit_web_context_new_with_website_data_manager(manager));
}

inline WebKitWebsiteDataManager* data_manager_of(WebKitWebContext* context) {
  return webkit_web_context_get_website_data_manager(context);
}

// A view in the shared web context with its own content manager. The view comes floating;
// the holder sinks it.
inline base::GRef<WebKitWebView> new_web_view(WebKitWebContext* context,
                                              WebKitUserContentManager* content) {
  return base::sink_gref(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                      "user-content-manager", content, nullptr)));
}

// world: a script world's name, or nullptr for the page's own world.
inline bool register_reply_handler(WebKitUserContentManager* content, const char* name,
                                   const char* world) {
  return webkit_user_content_manager_register_script_message_handler_with_reply(content, name,
                                                                                world) != 0;
}

inline void add_user_script(WebKitUserContentManager* content, const std::string& source,
                            bool top_frame_only, const char* world) {
  const auto frames =
      top_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

inline void allow_tls_certificate(WebKitWebContext* context, GTlsCertificate* cert,
                                  const char* host) {
  webkit_web_context_allow_tls_certificate_for_host(context, cert, host);
}

// Runs script in the view's main frame, in the page's world; the result is ignored.
inline void evaluate_in_main_frame(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace ostel::fw::compat

namespace ostel::fw {

// Connects a handler whose user data the connection owns and frees when it goes away.
template <class Data, class Callback>
gulong connect_owned(gpointer instance, const char* signal, Callback callback,
                     std::unique_ptr<Data> data) {
  return g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), data.release(),
      [](gpointer owned, GClosure*) { delete static_cast<Data*>(owned); },
      static_cast<GConnectFlags>(0));
}

inline GtkWidget* as_widget(GtkWindow* window) { return GTK_WIDGET(window); }
inline GtkWidget* as_widget(WebKitWebView* view) { return GTK_WIDGET(view); }

}  // namespace ostel::fw
