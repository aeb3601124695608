/*
 * Finds the window a command is meant for and turns window and monitor geometry into JSON. The
 * label argument wins over the calling window, and a label without a window becomes an error, so
 * callers never get a null window. GTK and GDK report logical pixels: monitor_json scales its own
 * values, while position_json and size_json write what they are given.
 */
#include "framework/plugins/window_target.h"

#include <gtk/gtk.h>

namespace ostel::fw::plugins {

std::string calling_label(const CommandRequest& request) {
  return request.window ? request.window->label() : request.webview_label;
}

Result<TargetWindow> target_window(Application& app, const CommandRequest& request,
                                   const Args& args) {
  auto named = args.optional<std::string>("label");
  if (!named.ok()) return Error{named.error()};
  std::string label = named.value() ? *named.value() : calling_label(request);
  GtkWindow* window = app.native_window(label);
  if (window == nullptr) return Error{"window `" + label + "` not found"};
  return TargetWindow{std::move(label), window};
}

int window_scale(GtkWindow* window) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  // A factor below 1 would wipe out or mirror the sizes multiplied by it.
  return scale > 0 ? scale : 1;
}

Json position_json(Json x, Json y) { return Json{{"x", std::move(x)}, {"y", std::move(y)}}; }

Json size_json(Json width, Json height) {
  return Json{{"width", std::move(width)}, {"height", std::move(height)}};
}

Json monitor_json(GdkMonitor* monitor) {
  // With scale 2, a monitor of 1920 by 1080 logical pixels is reported as 3840 by 2160; the work
  // area gets the same factor.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle workarea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  // The model may be null, and name is then JSON null.
  const char* model = gdk_monitor_get_model(monitor);
  return Json{
      {"name", model ? Json(model) : Json(nullptr)},
      {"size", size_json(geometry.width * scale, geometry.height * scale)},
      {"position", position_json(geometry.x * scale, geometry.y * scale)},
      {"scaleFactor", static_cast<double>(scale)},
      {"workArea",
       {{"position", position_json(workarea.x * scale, workarea.y * scale)},
        {"size", size_json(workarea.width * scale, workarea.height * scale)}}},
  };
}

}  // namespace ostel::fw::plugins
