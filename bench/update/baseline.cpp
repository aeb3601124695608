// The update benchmark's baseline: a bare WebKitGTK window whose page posts the same request
// texts as the shell's page sends, to a script message handler with reply that reads none of
// them and answers how many messages it has had, with nothing of the framework in between.
// Usage: bench_update_baseline URL [CERT.pem]; the certificate is trusted for the URL's host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* count = static_cast<double*>(data);
  JSCValue* answer = jsc_value_new_number(jsc_value_get_context(value), ++*count);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (argc > 2) {
    GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], nullptr);
    GUri* uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, nullptr);
    if (cert && uri)
      webkit_web_context_allow_tls_certificate_for_host(context, cert, g_uri_get_host(uri));
  }
  double count = 0;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench_update",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench_update",
                   G_CALLBACK(on_message), &count);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
