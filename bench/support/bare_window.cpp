/*
 * Creates the top-level window and web view for the caller, starts the load and returns before
 * anything is drawn. GTK must be initialised first, and the page only makes progress once the
 * caller runs the main loop.
 */
#include "bench/support/bare_window.h"

#include <gtk/gtk.h>

void open_bare_window(const char* url, const char* cert_file, WebKitUserContentManager* content) {
  WebKitWebContext* context = webkit_web_context_get_default();
  if (cert_file) {
    GTlsCertificate* cert = g_tls_certificate_new_from_file(cert_file, nullptr);
    GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, nullptr);
    // An unreadable certificate or an address that does not parse leaves a null here; the window
    // still opens, without the exception.
    if (cert && uri)
      webkit_web_context_allow_tls_certificate_for_host(context, cert, g_uri_get_host(uri));
    if (uri) g_uri_unref(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  // WebKit accepts a content manager only at construction, hence g_object_new.
  GtkWidget* view = content ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                      "user-content-manager", content, nullptr))
                            : webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
}
