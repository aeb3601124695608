// The channel benchmark's baseline: a bare WebKitGTK window whose page asks a script message
// handler with reply for the version, with nothing of the framework in between.
// Usage: bench_channel_baseline URL [CERT.pem]; the certificate is trusted for the URL's host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/support/bare_window.h"

#include <cstring>

namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  if (text && std::strcmp(text, "plugin:app|version") == 0) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "1.1.0");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  } else {
    webkit_script_message_reply_return_error_message(reply, "unknown message");
  }
  g_free(text);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench_channel",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench_channel",
                   G_CALLBACK(on_message), nullptr);
  open_bare_window(argv[1], argc > 2 ? argv[2] : nullptr, content);
  gtk_main();
  return 0;
}
