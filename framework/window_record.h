// Framework-internal: what the framework keeps of one open webview window. Touched on the
// main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/glib_holders.h"
#include "framework/resource_table.h"
#include "framework/webview_window.h"
#include "url/url.h"

namespace ostel::fw {

struct WindowRecord {
  std::string label;
  GRef<GtkWindow> window;
  GRef<WebKitWebView> webview;
  GRef<WebKitUserContentManager> content;
  std::vector<WindowEventHook> hooks;
  ResourceTable resources;
  // The page's event listeners: event name -> listener ids. A new page starts with none.
  std::map<std::string, std::set<std::uint64_t>> listeners;
  // While website data is being cleared, a navigation waits for the clear to finish.
  bool clearing = false;
  std::optional<std::string> deferred_navigation;
  std::set<std::string> trusted_hosts;  // hosts the test certificate was allowed for
  // The last address a request of this window came from, parsed once: a page can make its
  // address long, and a window sends many requests from one address.
  std::optional<std::string> caller_address;
  std::optional<url::Url> caller_url;
  gulong drag_drop_handler = 0;        // 0 when the window's switch is off
  std::pair<int, int> min_size{0, 0};  // the minimum size given when it was built
  // The size the last set_inner_size asked for, raised to the minimum size as GTK will,
  // until center() uses it: a shown window takes a new size only once the X server has
  // applied it, and until then GTK answers the old one.
  std::optional<std::pair<int, int>> requested_size;
};

}  // namespace ostel::fw
