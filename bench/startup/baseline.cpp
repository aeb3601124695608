// A bare WebKitGTK window on one address: what the shell's start-up is measured against.
// Usage: bench_startup_baseline URL [CERT.pem]. The certificate is allowed for the URL's
// host before the first load, as the shell's test build does for a window's own host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  if (argc > 2) {
    GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], nullptr);
    GUri* uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, nullptr);
    if (cert && uri)
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), cert,
                                                        g_uri_get_host(uri));
    if (uri) g_uri_unref(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The shell's main window size, so both draw the same area.
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
