/*
 * Turns on media capture for a webview and answers its permission requests. The installed handler
 * carries the permitted host with it, reads the view's address afresh at each request, and leaves
 * the verdict to permission_allowed, which needs no WebKit objects.
 */
#include "src/main/media_policy.h"

#include <webkit2/webkit2.h>

#include "src/common/addresses.h"

namespace ostel::shell {
namespace {

struct PermissionHost {
  std::optional<std::string> host;
};

PermissionKind kind_of(WebKitPermissionRequest* request) {
  GType type = G_TYPE_FROM_INSTANCE(request);
  // g_type_is_a accepts derived types too, not just an exact match.
  if (g_type_is_a(type, webkit_geolocation_permission_request_get_type())) {
    return PermissionKind::Geolocation;
  }
  if (g_type_is_a(type, webkit_user_media_permission_request_get_type())) {
    return PermissionKind::UserMedia;
  }
  return PermissionKind::Other;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  const auto* box = static_cast<const PermissionHost*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  std::optional<std::string_view> current;
  // WebKit gives null while no address is set, and a string_view must not be built from null.
  if (uri) current = uri;
  if (permission_allowed(current, box->host, kind_of(request))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // Always decided here: WebKit's own handling would prompt.
  return TRUE;
}

// GLib calls this when the handler's closure is released, which ends the box's life.
void free_permission_host(gpointer data, GClosure* /*closure*/) {
  delete static_cast<PermissionHost*>(data);
}

}  // namespace

bool permission_allowed(std::optional<std::string_view> current_uri,
                        const std::optional<std::string>& permission_host, PermissionKind kind) {
  if (!current_uri) return false;
  auto host = host_text(*current_uri);
  if (!host || !permission_host) return false;
  // The whole host must match: "a.example.org" is refused when the permitted host is
  // "example.org".
  if (*host != *permission_host) return false;
  return kind == PermissionKind::Geolocation || kind == PermissionKind::UserMedia;
}

void enable_media_capture(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

void install_permission_handler(WebKitWebView* view, std::optional<std::string> permission_host) {
  // The signal connection owns the box from here on, so it outlives this call.
  auto* box = new PermissionHost{std::move(permission_host)};
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request), box,
                        free_permission_host, GConnectFlags(0));
}

}  // namespace ostel::shell
