// A bare WebKitGTK window on one address: what the shell's start-up is measured against.
// Usage: bench_startup_baseline URL [CERT.pem]. A TLS error for that certificate is
// accepted for the failing host and the address loaded again, as the shell's test build
// does, so both pay the same extra round trip.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

GTlsCertificate* trusted = nullptr;

gboolean on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                      GTlsCertificateFlags, gpointer) {
  if (!trusted || !g_tls_certificate_is_same(certificate, trusted)) return FALSE;
  GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    g_uri_get_host(uri));
  g_uri_unref(uri);
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  if (argc > 2) trusted = g_tls_certificate_new_from_file(argv[2], nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The shell's main window size, so both draw the same area.
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
