/*
 * Calls the webview commands from the page and checks the list of webviews, their size and
 * position, the inspector toggle and a refused command. The helper adds the plugin prefix to each
 * command name. Sizes are compared with those the harness gives its windows: 640 by 480 for
 * `main`, 320 by 240 for one opened later.
 */
#include <gtest/gtest.h>

#include "tests/framework/plugins/page_harness.h"

namespace ostel::test {
namespace {

PageAnswer webview(const std::string& command, const Json& args = Json::object()) {
  return invoke("plugin:webview|" + command, args);
}

TEST(WebviewPlugin, ListsTheWebviewsAndTheirPlace) {
  open_window("private-x", "private");
  auto all = webview("get_all_webviews");
  ASSERT_TRUE(all.ok) << all.error;
  // Built in the order of window_labels, so the command has to answer in that order too.
  Json want = Json::array();
  for (const auto& label : app().window_labels()) {
    want.push_back({{"label", label}, {"windowLabel", label}});
  }
  EXPECT_EQ(all.value, want);
  // Both `main` and `private-x` must be there; equal but too short lists would pass the comparison
  // above.
  EXPECT_GE(all.value.size(), 2U);

  // The webview fills its window.
  auto size = webview("webview_size");
  ASSERT_TRUE(size.ok) << size.error;
  EXPECT_EQ(size.value, (Json{{"width", 640}, {"height", 480}}));
  auto position = webview("webview_position");
  ASSERT_TRUE(position.ok) << position.error;
  EXPECT_EQ(position.value, (Json{{"x", 0}, {"y", 0}}));
  auto other = webview("webview_size", {{"label", "private-x"}});
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_EQ(other.value, (Json{{"width", 320}, {"height", 240}}));

  EXPECT_EQ(webview("webview_size", {{"label", "gone"}}).error, "webview `gone` not found");
}

TEST(WebviewPlugin, TogglesTheInspector) {
  WebKitWebView* view = app().native_webview("main");
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has no web view until it is opened, so this pointer tells open from closed.
  ASSERT_EQ(webkit_web_inspector_get_web_view(inspector), nullptr);

  auto opened = webview("internal_toggle_devtools");
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
  // The command may answer before the inspector has changed, so its state is polled.
  ASSERT_TRUE(run_until([&] { return webkit_web_inspector_get_web_view(inspector) != nullptr; }));

  auto closed = webview("internal_toggle_devtools");
  ASSERT_TRUE(closed.ok) << closed.error;
  ASSERT_TRUE(run_until([&] { return webkit_web_inspector_get_web_view(inspector) == nullptr; }));
}

TEST(WebviewPlugin, CommandsOutsideTheGrantsAreRefused) {
  EXPECT_EQ(webview("create_webview", {{"label", "x"}}).error,
            "Command plugin:webview|create_webview not allowed by ACL");
}

}  // namespace
}  // namespace ostel::test
