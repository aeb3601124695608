// The main webview's media capture switch and its permission policy: pages on the
// start address's host get location, camera and microphone without a prompt; every
// other request is denied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;

namespace ostel::shell {

void enable_media_capture(WebKitWebView* view);
void install_permission_handler(WebKitWebView* view, std::optional<std::string> permission_host);

enum class PermissionKind { Geolocation, UserMedia, Other };

// The decision, apart from WebKit: allowed only for geolocation and user media while the
// view's current address has exactly the permission host.
bool permission_allowed(std::optional<std::string_view> current_uri,
                        const std::optional<std::string>& permission_host, PermissionKind kind);

}  // namespace ostel::shell
