// The commands of the framework's core plugins and, for each plugin, the commands its
// default permission group allows. One table, shared by the plugins and by whoever builds
// the access manifests.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace ostel::fw {

// Ties a plugin's name to two of the command lists below. It holds views and owns neither the text
// nor the arrays, so a copy is cheap, and it stays valid as long as the data it points at; the
// rows of kCorePluginCommands point at static data. The lists hold bare command names:
// "plugin:window|title" belongs to the row whose plugin is "window" and to its entry "title".
// Listing a name only describes the command; the plugin's invoke still has to answer it.
struct PluginCommands {
  std::string_view plugin;                     // "window" answers "plugin:window|..."
  // Byte order puts "_" (0x5f) before the lower-case letters, so "set_max_size" comes ahead of
  // "set_maximizable", and a name comes before longer names that begin with it, as "set_size"
  // before "set_size_constraints". The compiler does not check the order, so a new name has to be
  // put in its place by hand.
  std::span<const std::string_view> commands;  // every command, in byte order
  // Has to be a subset of commands, in the same order. The window, webview and app rows point at a
  // shorter list of their own; the other rows pass one array for both fields, so a name added to
  // that array is in the default group at once.
  std::span<const std::string_view> defaults;  // those its default group allows
};

namespace plugin_commands {

// std::to_array takes the length from the list, so adding a name needs no count. As an inline
// constexpr variable at namespace scope, the array is one object with static storage for the whole
// program, which lets the constexpr table at the end hold spans into it. The same goes for the
// lists that follow.
inline constexpr auto kApp = std::to_array<std::string_view>(
    {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "framework_version",
     "identifier", "name", "register_listener", "remove_listener", "restart", "set_app_theme",
     "set_dock_visibility", "supports_multiple_windows", "version"});
// Eight of the fifteen app commands. Left out are showing and hiding the app, the default window
// icon, exit, restart, and setting the theme or the dock visibility; those need a grant beyond the
// default group. A new app command stays outside the group until it is also named here.
inline constexpr auto kAppDefaults = std::to_array<std::string_view>(
    {"bundle_type", "framework_version", "identifier", "name", "register_listener",
     "remove_listener", "supports_multiple_windows", "version"});

// Serves as both the full list and the defaults of the event row, so the default group covers
// sending events as well as listening for them.
inline constexpr auto kEvent =
    std::to_array<std::string_view>({"emit", "emit_to", "listen", "unlisten"});

// Also both lists of its row: "from_path" is allowed by default just as "size" is. The name "new"
// occurs again under menu and tray, so a command is identified only together with its plugin:
// "plugin:image|new" and "plugin:menu|new" are different commands.
inline constexpr auto kImage =
    std::to_array<std::string_view>({"from_bytes", "from_path", "new", "rgba", "size"});

// The whole list is the default group, setters included. That differs from the window plugin,
// which shares some of these names: "set_enabled" and "set_icon" are allowed by default for menu
// but not for window, so a check by bare command name would mix up the two. In the order,
// "set_as_window_menu" precedes "set_as_windows_menu_for_nsapp" because "_" (0x5f) sorts before
// "s" (0x73).
inline constexpr auto kMenu = std::to_array<std::string_view>({"append",
                                                               "create_default",
                                                               "get",
                                                               "insert",
                                                               "is_checked",
                                                               "is_enabled",
                                                               "items",
                                                               "new",
                                                               "popup",
                                                               "prepend",
                                                               "remove",
                                                               "remove_at",
                                                               "set_accelerator",
                                                               "set_as_app_menu",
                                                               "set_as_help_menu_for_nsapp",
                                                               "set_as_window_menu",
                                                               "set_as_windows_menu_for_nsapp",
                                                               "set_checked",
                                                               "set_enabled",
                                                               "set_icon",
                                                               "set_text",
                                                               "text"});

// All of these are in the default group. "resolve" is the beginning of "resolve_directory", so
// names have to be compared whole, not by prefix.
inline constexpr auto kPath =
    std::to_array<std::string_view>({"basename", "dirname", "extname", "is_absolute", "join",
                                     "normalize", "resolve", "resolve_directory"});

// A single name is still kept as an array so that it converts to the span a row needs. "close" is
// allowed by default here, while the window command of the same name is not.
inline constexpr auto kResources = std::to_array<std::string_view>({"close"});

// The row passes this list for both fields, so the default group takes in creating and removing an
// icon as well as changing it. A tray command that should need its own grant would call for a
// separate defaults list, as app, webview and window have.
inline constexpr auto kTray = std::to_array<std::string_view>(
    {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
     "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
     "set_title", "set_tooltip", "set_visible"});

// The getters and the setters differ only in a prefix: "webview_position" is a default command and
// "set_webview_position" is not. Take care with that prefix when copying a name into the list
// below.
inline constexpr auto kWebview = std::to_array<std::string_view>(
    {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
     "internal_toggle_devtools", "navigate", "print", "reparent", "set_webview_background_color",
     "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom",
     "webview_close", "webview_hide", "webview_position", "webview_show", "webview_size"});
// Four of the eighteen. Creating, navigating, closing, showing, hiding, moving, resizing and
// printing a webview stay outside the default group, as does clearing the browsing data.
// "internal_toggle_devtools" is the one entry here that is not a getter.
inline constexpr auto kWebviewDefaults = std::to_array<std::string_view>(
    {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});

// The full list, far wider than its default group below. Each "is_" name here is also a default,
// and no "set_" name is: "is_enabled" is allowed by default and "set_enabled" is not. To keep that
// split, a new getter goes into both lists and a new setter into this one only. The two maximize
// toggles differ as well: "internal_toggle_maximize" is a default, "toggle_maximize" is not.
inline constexpr auto kWindow = std::to_array<std::string_view>({"activity_name",
                                                                 "available_monitors",
                                                                 "center",
                                                                 "close",
                                                                 "create",
                                                                 "current_monitor",
                                                                 "cursor_position",
                                                                 "destroy",
                                                                 "get_all_windows",
                                                                 "hide",
                                                                 "inner_position",
                                                                 "inner_size",
                                                                 "internal_toggle_maximize",
                                                                 "is_always_on_top",
                                                                 "is_closable",
                                                                 "is_decorated",
                                                                 "is_enabled",
                                                                 "is_focused",
                                                                 "is_fullscreen",
                                                                 "is_maximizable",
                                                                 "is_maximized",
                                                                 "is_minimizable",
                                                                 "is_minimized",
                                                                 "is_resizable",
                                                                 "is_visible",
                                                                 "maximize",
                                                                 "minimize",
                                                                 "monitor_from_point",
                                                                 "outer_position",
                                                                 "outer_size",
                                                                 "primary_monitor",
                                                                 "request_user_attention",
                                                                 "scale_factor",
                                                                 "scene_identifier",
                                                                 "set_always_on_bottom",
                                                                 "set_always_on_top",
                                                                 "set_background_color",
                                                                 "set_badge_count",
                                                                 "set_badge_label",
                                                                 "set_closable",
                                                                 "set_content_protected",
                                                                 "set_cursor_grab",
                                                                 "set_cursor_icon",
                                                                 "set_cursor_position",
                                                                 "set_cursor_visible",
                                                                 "set_decorations",
                                                                 "set_effects",
                                                                 "set_enabled",
                                                                 "set_focus",
                                                                 "set_focusable",
                                                                 "set_fullscreen",
                                                                 "set_icon",
                                                                 "set_ignore_cursor_events",
                                                                 "set_max_size",
                                                                 "set_maximizable",
                                                                 "set_min_size",
                                                                 "set_minimizable",
                                                                 "set_overlay_icon",
                                                                 "set_position",
                                                                 "set_progress_bar",
                                                                 "set_resizable",
                                                                 "set_shadow",
                                                                 "set_simple_fullscreen",
                                                                 "set_size",
                                                                 "set_size_constraints",
                                                                 "set_skip_taskbar",
                                                                 "set_theme",
                                                                 "set_title",
                                                                 "set_title_bar_style",
                                                                 "set_visible_on_all_workspaces",
                                                                 "show",
                                                                 "start_dragging",
                                                                 "start_resize_dragging",
                                                                 "theme",
                                                                 "title",
                                                                 "toggle_maximize",
                                                                 "unmaximize",
                                                                 "unminimize"});
// The getters and the maximize toggle.
inline constexpr auto kWindowDefaults = std::to_array<std::string_view>(
    {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
     "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
     "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
     "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
     "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
     "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
     "scale_factor",       "scene_identifier",   "theme",           "title"});

}  // namespace plugin_commands

// In the order of the "core" manifest's default group.
inline constexpr std::array<PluginCommands, 9> kCorePluginCommands = {{
    {"path", plugin_commands::kPath, plugin_commands::kPath},
    {"event", plugin_commands::kEvent, plugin_commands::kEvent},
    {"window", plugin_commands::kWindow, plugin_commands::kWindowDefaults},
    {"webview", plugin_commands::kWebview, plugin_commands::kWebviewDefaults},
    {"app", plugin_commands::kApp, plugin_commands::kAppDefaults},
    {"image", plugin_commands::kImage, plugin_commands::kImage},
    {"resources", plugin_commands::kResources, plugin_commands::kResources},
    {"menu", plugin_commands::kMenu, plugin_commands::kMenu},
    {"tray", plugin_commands::kTray, plugin_commands::kTray},
}};

}  // namespace ostel::fw
