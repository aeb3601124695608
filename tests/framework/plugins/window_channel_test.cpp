/*
 * Calls the window commands from the page and compares the answers with the state of the real GTK
 * windows, which the tests change directly through GTK and GDK. The helper window adds the plugin
 * prefix, and ok also expects success and unwraps the value. Changes that pass through the display
 * server are polled with run_until, because they may show up only after the GTK call has returned.
 * The expected geometry relies on an Xvfb screen of 1920 by 1080 without a window manager.
 */
#include <gtest/gtest.h>

#include "tests/framework/plugins/page_harness.h"

namespace ostel::test {
namespace {

PageAnswer window(const std::string& command, const Json& args = Json::object()) {
  return invoke("plugin:window|" + command, args);
}

// Returns a value, so it cannot use ASSERT: a refused command is recorded as a failure and the
// test goes on with a null value.
Json ok(const std::string& command, const Json& args = Json::object()) {
  auto answer = window(command, args);
  EXPECT_TRUE(answer.ok) << command << ": " << answer.error;
  return answer.value;
}

TEST(WindowPlugin, StateGettersOfTheCallingWindow) {
  GtkWindow* main = app().native_window("main");
  ASSERT_NE(main, nullptr);
  const std::vector<std::pair<std::string, Json>> cases{
      {"title", "plugin tests"}, {"is_visible", true},        {"is_resizable", true},
      {"is_decorated", true},    {"is_closable", true},       {"is_enabled", true},
      {"is_maximizable", true},  {"is_minimizable", true},    {"is_minimized", false},
      {"is_fullscreen", false},  {"is_always_on_top", false}, {"is_maximized", false},
      {"scale_factor", 1.0},
  };
  for (const auto& [command, want] : cases) EXPECT_EQ(ok(command), want) << command;

  // The answers follow the window, not a copy taken when it was built.
  gtk_window_set_resizable(main, FALSE);
  gtk_window_set_deletable(main, FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(main), FALSE);
  EXPECT_EQ(ok("is_resizable"), false);
  // Follows from the window no longer being resizable; nothing else was changed for it.
  EXPECT_EQ(ok("is_maximizable"), false);
  EXPECT_EQ(ok("is_closable"), false);
  EXPECT_EQ(ok("is_enabled"), false);
}

TEST(WindowPlugin, GeometryInPhysicalPixels) {
  EXPECT_EQ(ok("inner_size"), (Json{{"width", 640}, {"height", 480}}));
  auto outer = ok("outer_size");
  // The outer size may include a frame, so only a lower bound is checked.
  EXPECT_GE(outer["width"].get<int>(), 640);
  EXPECT_GE(outer["height"].get<int>(), 480);

  // Without a window manager the window sits where it was mapped; move it and look again.
  GtkWindow* main = app().native_window("main");
  gtk_window_move(main, 123, 45);
  ASSERT_TRUE(run_until([&] {
    // Each poll asks the page again, so the move must have reached the answer of the command and
    // not just GTK.
    return ok("inner_position") == Json{{"x", 123}, {"y", 45}};
  })) << ok("inner_position");
  // With no frame around the window, its outer and inner corners are the same point.
  EXPECT_EQ(ok("outer_position"), (Json{{"x", 123}, {"y", 45}}));
}

TEST(WindowPlugin, MonitorsOfTheXvfbScreen) {
  const Json screen{{"size", {{"width", 1920}, {"height", 1080}}},
                    {"position", {{"x", 0}, {"y", 0}}},
                    {"scaleFactor", 1.0}};
  auto check = [&](const Json& monitor) {
    // Checked first, because reading members from a null answer would not work.
    ASSERT_TRUE(monitor.is_object()) << monitor;
    EXPECT_EQ(monitor["size"], screen["size"]);
    EXPECT_EQ(monitor["position"], screen["position"]);
    EXPECT_EQ(monitor["scaleFactor"], screen["scaleFactor"]);
    EXPECT_TRUE(monitor.contains("name"));
    // No panel takes up space on this screen, so the work area is as large as the monitor.
    EXPECT_EQ(monitor["workArea"]["size"], screen["size"]);
  };
  auto all = ok("available_monitors");
  ASSERT_EQ(all.size(), 1U) << all;
  check(all[0]);
  check(ok("current_monitor"));
  check(ok("primary_monitor"));
  // The right edge is exclusive: on a screen 1920 wide, x 1919 is the last column inside and 1920
  // already lies outside, which answers null. Fractions such as 10.5 are accepted.
  check(ok("monitor_from_point", {{"x", 1919}, {"y", 10.5}}));
  EXPECT_EQ(ok("monitor_from_point", {{"x", 1920}, {"y", 10}}), nullptr);
  EXPECT_EQ(window("monitor_from_point", {{"x", 1}}).error,
            "invalid args `y` for command `monitor_from_point`: command monitor_from_point "
            "missing required key y");
}

TEST(WindowPlugin, CursorPosition) {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), 300, 200);
  // Waits until the display server has handled the warp before the position is asked for.
  gdk_display_sync(display);
  ASSERT_TRUE(run_until([&] {
    return ok("cursor_position") == Json{{"x", 300.0}, {"y", 200.0}};
  })) << ok("cursor_position");
}

TEST(WindowPlugin, ThemeFollowsTheGtkSettings) {
  GtkSettings* settings = gtk_settings_get_default();
  // Sets the theme name as well, so the result does not depend on the settings of the machine.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, "gtk-theme-name", "Adwaita",
               nullptr);
  EXPECT_EQ(ok("theme"), "light");
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_EQ(ok("theme"), "dark");
  // The preference is off again, so here the name `Adwaita-dark` alone makes the theme dark.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, "gtk-theme-name",
               "Adwaita-dark", nullptr);
  EXPECT_EQ(ok("theme"), "dark");
}

TEST(WindowPlugin, LabelNamesAnotherWindow) {
  open_window("ostel-battle-2", "second");
  auto labels = ok("get_all_windows");
  // The order of the labels is not part of what is tested, so they are sorted before the
  // comparison.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (Json{"main", "ostel-battle-2"}));
  EXPECT_EQ(ok("title", {{"label", "ostel-battle-2"}}), "second");
  EXPECT_EQ(ok("inner_size", {{"label", "ostel-battle-2"}}),
            (Json{{"width", 320}, {"height", 240}}));
  // The second window's own page asks about itself by default.
  auto own = invoke("plugin:window|title", Json::object(), "ostel-battle-2");
  ASSERT_TRUE(own.ok) << own.error;
  EXPECT_EQ(own.value, "second");

  // An unknown label and a label of the wrong type fail differently: the first is looked up and
  // not found, the second is refused while the arguments are read.
  EXPECT_EQ(window("title", {{"label", "nope"}}).error, "window `nope` not found");
  EXPECT_EQ(window("title", {{"label", 3}}).error,
            "invalid args `label` for command `title`: invalid type: integer `3`, expected a "
            "string");
}

TEST(WindowPlugin, FocusAndVisibility) {
  GtkWindow* main = app().native_window("main");
  gtk_window_present(main);
  // Focus arrives as an event from the display server, so the window is not active as soon as
  // present returns.
  ASSERT_TRUE(run_until([&] { return gtk_window_is_active(main) != FALSE; }, 5000));
  EXPECT_EQ(ok("is_focused"), true);
  gtk_widget_hide(GTK_WIDGET(main));
  EXPECT_EQ(ok("is_visible"), false);
  // Hiding has to end the focus too, with no wait in between.
  EXPECT_EQ(ok("is_focused"), false);
}

TEST(WindowPlugin, ToggleMaximize) {
  // No window manager runs under Xvfb, so a shown window's maximize request goes
  // unanswered. GDK applies the state itself to a window that is realized but not mapped,
  // which makes the toggle visible here.
  GtkWindow* main = app().native_window("main");
  gtk_widget_hide(GTK_WIDGET(main));
  ASSERT_EQ(ok("is_maximized"), false);
  EXPECT_EQ(ok("internal_toggle_maximize"), nullptr);
  // The command answers null whether or not the state changes, so the effect is read from
  // is_maximized.
  ASSERT_TRUE(run_until([&] { return ok("is_maximized") == true; }));
  EXPECT_EQ(ok("internal_toggle_maximize"), nullptr);
  ASSERT_TRUE(run_until([&] { return ok("is_maximized") == false; }));

  // A window of fixed size stays as it is.
  gtk_window_set_resizable(main, FALSE);
  EXPECT_EQ(ok("internal_toggle_maximize"), nullptr);
  // Success here means waiting out the whole time limit, which is why it is short.
  EXPECT_FALSE(run_until([&] { return ok("is_maximized") == true; }, 300));
}

TEST(WindowPlugin, PlatformSpecificCommandsAnswerAnError) {
  // These two get past the access check and are answered by the plugin, while set_title below is
  // stopped by the check itself.
  EXPECT_EQ(window("activity_name").error, "activity_name is not supported on this platform");
  EXPECT_EQ(window("scene_identifier").error, "scene_identifier is not supported on this platform");
  EXPECT_EQ(window("set_title", {{"value", "x"}}).error,
            "Command plugin:window|set_title not allowed by ACL");
}

}  // namespace
}  // namespace ostel::test
