// plugin:window — the getters of a window's state and the maximize toggle. Every command
// acts on the calling window unless a `label` argument names another one. Positions and
// sizes are physical pixels (GTK's logical pixels times the scale factor).
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>

#include "base/glib_ptr.h"
#include "framework/application.h"
#include "framework/plugin.h"
#include "framework/plugins/answer.h"
#include "framework/plugins/args.h"
#include "framework/plugins/window_target.h"

namespace ostel::fw {

namespace {

using plugins::Args;
using plugins::position_json;
using plugins::size_json;
using plugins::TargetWindow;

// A GTK window has no GdkWindow until it is realized. No flags are set in that case, so has_state
// answers false for each flag instead of passing null to GDK.
GdkWindowState gdk_state(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_window_get_state(native) : static_cast<GdkWindowState>(0);
}

bool has_state(GtkWindow* window, GdkWindowState flag) { return (gdk_state(window) & flag) != 0; }

// The GDK origin is the corner of the client area in root coordinates, without the window
// manager's frame. Before the window is realized, GTK's own idea of its position has to do.
Json inner_position(GtkWindow* window) {
  const int scale = plugins::window_scale(window);
  int x = 0;
  int y = 0;
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_origin(native, &x, &y);
  } else {
    gtk_window_get_position(window, &x, &y);
  }
  return position_json(x * scale, y * scale);
}

// In logical pixels; outer_position and outer_size do the scaling. The GDK extents include the
// window manager's frame, while the fallback for an unrealized window can offer only the position
// and size GTK knows.
GdkRectangle outer_frame(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(native, &frame);
  } else {
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
  }
  return frame;
}

// GTK answers this without a native window, so no fallback is needed, unlike in inner_position.
Json inner_size(GtkWindow* window) {
  const int scale = plugins::window_scale(window);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  return size_json(width * scale, height * scale);
}

Json outer_position(GtkWindow* window) {
  const int scale = plugins::window_scale(window);
  auto frame = outer_frame(window);
  return position_json(frame.x * scale, frame.y * scale);
}

Json outer_size(GtkWindow* window) {
  const int scale = plugins::window_scale(window);
  auto frame = outer_frame(window);
  return size_json(frame.width * scale, frame.height * scale);
}

GdkDisplay* display_of(GtkWindow* window) { return gtk_widget_get_display(GTK_WIDGET(window)); }

// A realized window is matched by GDK against the monitors. An unrealized one has only its
// position to go by, so the monitor at or nearest to that point is taken.
Json current_monitor(GtkWindow* window) {
  GdkDisplay* display = display_of(window);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    monitor = gdk_display_get_monitor_at_window(display, native);
  } else {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  return monitor ? plugins::monitor_json(monitor) : Json(nullptr);
}

Json available_monitors(GtkWindow* window) {
  GdkDisplay* display = display_of(window);
  Json out = Json::array();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    // GDK may return null for an index, and such an entry is left out of the array.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      out.push_back(plugins::monitor_json(monitor));
    }
  }
  return out;
}

// A display need not have a primary monitor; the answer is then JSON null, not an error.
Json primary_monitor(GtkWindow* window) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display_of(window));
  return monitor ? plugins::monitor_json(monitor) : Json(nullptr);
}

// The monitor whose physical rectangle holds the point; null when none does (GDK's own
// lookup answers the nearest monitor instead).
Result<Json> monitor_from_point(GtkWindow* window, const Args& args) {
  // Both coordinates are read before any monitor is asked, so a missing one is an error and cannot
  // be mistaken for a point outside the monitors.
  auto x = args.required<double>("x");
  if (!x.ok()) return Error{x.error()};
  auto y = args.required<double>("y");
  if (!y.ok()) return Error{y.error()};
  GdkDisplay* display = display_of(window);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == nullptr) continue;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g{};
    gdk_monitor_get_geometry(monitor, &g);
    // Each monitor is scaled by its own factor. One at logical x 1920, 1000 wide with scale 2,
    // covers physical x from 3840 up to but not including 5840; the open right and bottom edges
    // keep a point on a shared border from belonging to both neighbours.
    const double left = g.x * scale;
    const double top = g.y * scale;
    if (x.value() >= left && x.value() < left + g.width * scale && y.value() >= top &&
        y.value() < top + g.height * scale) {
      return plugins::monitor_json(monitor);
    }
  }
  return Json(nullptr);
}

// Asks the seat's pointer, not the window, so the position is relative to the screen and is
// answered even when the cursor is outside the window.
Result<Json> cursor_position(GtkWindow* window) {
  GdkDisplay* display = display_of(window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return Error{"there is no pointer device"};
  double x = 0;
  double y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  // The lookup works in logical pixels, so it takes the unscaled position. The scale is that of
  // the monitor under the cursor, which may differ from the window's.
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return position_json(x * scale, y * scale);
}

// Dark when the GTK settings prefer a dark variant or name a dark theme ("Adwaita-dark").
Json theme(GtkWindow* window) {
  GtkSettings* settings = gtk_settings_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(window)));
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  // g_object_get returns a newly allocated string, so the raw pointer goes straight into an owning
  // wrapper.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  base::GCharPtr theme_name(raw_name);
  std::string name = theme_name.str();
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 0x7F would be where char is signed.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Since the name is in lower case by now, "Adwaita-Dark" counts as well, and so does a variant
  // written after a colon, as in "Adwaita:dark".
  const bool dark = prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
  return dark ? "dark" : "light";
}

// Normal windows and dialogs can be iconified; panels, menus and the like cannot.
bool is_minimizable(GtkWindow* window) {
  switch (gtk_window_get_type_hint(window)) {
    case GDK_WINDOW_TYPE_HINT_NORMAL:
    case GDK_WINDOW_TYPE_HINT_DIALOG:
      return true;
    default:
      return false;
  }
}

void toggle_maximize(GtkWindow* window) {
  if (!gtk_window_get_resizable(window)) return;  // a fixed-size window keeps its size
  // GTK asks the window manager for the change, so is_maximized may still give the old answer
  // right after this returns.
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

using Getter = std::function<Result<Json>(Application&, const TargetWindow&, const Args&)>;

// Adapts a function that needs only the window and cannot fail to the Getter signature. Commands
// that take arguments, use the application or can fail are written as full lambdas in the table
// instead.
template <class F>
Getter simple(F f) {
  return [f](Application&, const TargetWindow& target, const Args&) -> Result<Json> {
    return Json(f(target.window));
  };
}

// The table is built on the first call and shared from then on. Being in it is what makes a
// command known to WindowPlugin::invoke, so a new getter needs only an entry here.
const std::map<std::string, Getter, std::less<>>& getters() {
  static const std::map<std::string, Getter, std::less<>> table{
      {"available_monitors", simple(available_monitors)},
      {"current_monitor", simple(current_monitor)},
      {"cursor_position",
       [](Application&, const TargetWindow& t, const Args&) { return cursor_position(t.window); }},
      {"get_all_windows",
       [](Application& app, const TargetWindow&, const Args&) -> Result<Json> {
         // The target is ignored, but invoke has resolved it already, so a label that names no
         // window makes this command fail too.
         return Json(app.window_labels());
       }},
      {"inner_position", simple(inner_position)},
      {"inner_size", simple(inner_size)},
      {"internal_toggle_maximize",
       [](Application&, const TargetWindow& t, const Args&) -> Result<Json> {
         toggle_maximize(t.window);
         return Json(nullptr);
       }},
      {"is_always_on_top",
       simple([](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ABOVE); })},
      {"is_closable", simple([](GtkWindow* w) { return gtk_window_get_deletable(w) != FALSE; })},
      {"is_decorated", simple([](GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; })},
      {"is_enabled",
       simple([](GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; })},
      {"is_focused", simple([](GtkWindow* w) { return gtk_window_is_active(w) != FALSE; })},
      {"is_fullscreen",
       simple([](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_FULLSCREEN); })},
      {"is_maximizable", simple([](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; })},
      {"is_maximized", simple([](GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; })},
      {"is_minimizable", simple(is_minimizable)},
      {"is_minimized",
       simple([](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ICONIFIED); })},
      {"is_resizable", simple([](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; })},
      {"is_visible",
       simple([](GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; })},
      {"monitor_from_point", [](Application&, const TargetWindow& t,
                                const Args& args) { return monitor_from_point(t.window, args); }},
      {"outer_position", simple(outer_position)},
      {"outer_size", simple(outer_size)},
      {"primary_monitor", simple(primary_monitor)},
      {"scale_factor",
       simple([](GtkWindow* w) { return static_cast<double>(plugins::window_scale(w)); })},
      {"theme", simple(theme)},
      {"title", simple([](GtkWindow* w) {
         // GTK returns null for a window without a title, and a std::string must not be built from
         // null.
         const char* title = gtk_window_get_title(w);
         return std::string(title ? title : "");
       })},
  };
  return table;
}

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  bool invoke(Application& app, const std::string& command, CommandRequest& request) override {
    // Android and iOS ideas with no counterpart on a Linux desktop.
    if (command == "activity_name" || command == "scene_identifier") {
      // These are answered with an error and reported as handled. They are not in the table, so
      // without this branch they would return false like foreign commands.
      request.responder.reject(command + " is not supported on this platform");
      return true;
    }
    const auto& table = getters();
    // The lookup precedes the reading of arguments and target, so a command of another plugin
    // leaves the request untouched.
    auto it = table.find(command);
    if (it == table.end()) return false;
    Args args(command, request.payload);
    auto target = plugins::target_window(app, request, args);
    if (!target.ok()) {
      request.responder.reject(target.error());
      return true;
    }
    // A getter only returns its result; the answer is sent from here, for values and errors alike.
    plugins::settle(request, it->second(app, target.value(), args));
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace ostel::fw
