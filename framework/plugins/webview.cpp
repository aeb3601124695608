// plugin:webview — the webviews, their place in their windows, and the inspector.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "framework/application.h"
#include "framework/plugin.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"
#include "framework/plugins/window_target.h"

namespace ostel::fw {

namespace {

using plugins::Args;

// The view is borrowed, not owned. Once target_webview has filled it in, view is not null and
// scale is at least 1.
struct TargetWebview {
  WebKitWebView* view = nullptr;
  int scale = 1;
};

// Every webview of this framework fills a window of the same label.
Result<TargetWebview> target_webview(Application& app, const CommandRequest& request,
                                     const Args& args) {
  // A label argument that cannot be read is an error of its own; the calling webview is used only
  // when the argument is absent.
  auto named = args.optional<std::string>("label");
  if (!named.ok()) return Error{named.error()};
  const std::string label = named.value() ? *named.value() : request.webview_label;
  WebKitWebView* view = app.native_webview(label);
  if (view == nullptr) return Error{"webview `" + label + "` not found"};
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view));
  return TargetWebview{view, scale > 0 ? scale : 1};
}

// Starts from the window labels and skips windows without a webview. Both fields carry the same
// label, since a webview shares it with its window.
Json all_webviews(Application& app) {
  Json out = Json::array();
  for (const auto& label : app.window_labels()) {
    if (app.native_webview(label) == nullptr) continue;
    out.push_back(Json{{"label", label}, {"windowLabel", label}});
  }
  return out;
}

// The webview's top-left corner inside its window's client area.
Json webview_position(const TargetWebview& target) {
  GtkWidget* widget = GTK_WIDGET(target.view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0;
  int y = 0;
  // The translation fails while the widgets are unrealized or share no ancestor; the allocation
  // then serves as the position.
  if (!gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) {
    GtkAllocation allocation{};
    gtk_widget_get_allocation(widget, &allocation);
    x = allocation.x;
    y = allocation.y;
  }
  // With a scale of 2, a webview placed 30 logical pixels down is answered as y = 60.
  return plugins::position_json(x * target.scale, y * target.scale);
}

Json webview_size(const TargetWebview& target) {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(target.view), &allocation);
  // An unallocated widget reports 1x1; it has no size yet.
  const int width = gtk_widget_get_realized(GTK_WIDGET(target.view)) ? allocation.width : 0;
  const int height = gtk_widget_get_realized(GTK_WIDGET(target.view)) ? allocation.height : 0;
  return plugins::size_json(width * target.scale, height * target.scale);
}

// The inspector has a web view of its own exactly while it is open.
void toggle_devtools(const TargetWebview& target) {
  WebKitSettings* settings = webkit_web_view_get_settings(target.view);
  // WebKit offers the inspector only with developer extras on, so the setting must come before the
  // show call below. It is left on after the inspector closes.
  if (!webkit_settings_get_enable_developer_extras(settings)) {
    webkit_settings_set_enable_developer_extras(settings, TRUE);
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(target.view);
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

class WebviewPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    if (command == "get_all_webviews") {
      request.responder.resolve(all_webviews(app));
      return true;
    }
    // Command names are checked before the label is resolved, so a foreign command returns false
    // and is not rejected because of its arguments.
    if (command != "internal_toggle_devtools" && command != "webview_position" &&
        command != "webview_size") {
      return false;
    }
    Args args(command, request.payload);
    auto target = target_webview(app, request, args);
    if (!target.ok()) {
      request.responder.reject(target.error());
    } else if (command == "webview_position") {
      request.responder.resolve(webview_position(target.value()));
    } else if (command == "webview_size") {
      request.responder.resolve(webview_size(target.value()));
    } else {
      // The toggle produces no value, yet the request still needs an answer, hence the null.
      toggle_devtools(target.value());
      request.responder.resolve(nullptr);
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}  // namespace ostel::fw
