// The update benchmark's baseline: a bare WebKitGTK window whose page posts the same request
// texts as the shell's page sends, to a script message handler with reply that reads none of
// them and answers how many messages it has had, with nothing of the framework in between.
// Usage: bench_update_baseline URL [CERT.pem]; the certificate is trusted for the URL's host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/support/bare_window.h"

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
  double count = 0;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench_update",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench_update",
                   G_CALLBACK(on_message), &count);
  open_bare_window(argv[1], argc > 2 ? argv[2] : nullptr, content);
  gtk_main();
  return 0;
}
