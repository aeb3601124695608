#include <gtest/gtest.h>

#include "tests/framework/plugins/page_harness.h"

namespace ostel::test {
namespace {

TEST(AppPlugin, AnswersTheApplicationsIdentity) {
  const std::vector<std::pair<std::string, Json>> cases{
      {"name", "Ostel-pelquin"},
      {"version", "1.1.0"},
      {"identifier", "io.ostel.desktop.pelquin"},
      {"bundle_type", "AppImage"},
      {"framework_version", "1.0.0"},
      {"supports_multiple_windows", true},
  };
  for (const auto& [command, want] : cases) {
    auto answer = invoke("plugin:app|" + command);
    ASSERT_TRUE(answer.ok) << command << ": " << answer.error;
    EXPECT_EQ(answer.value, want) << command;
  }
}

TEST(AppPlugin, ListenersAreRegisteredAndRemovedOnce) {
  const Json listener{{"event", "back-button"}, {"handler", 7}};
  auto registered = invoke("plugin:app|register_listener", listener);
  ASSERT_TRUE(registered.ok) << registered.error;
  EXPECT_EQ(registered.value, nullptr);
  auto removed = invoke("plugin:app|remove_listener", listener);
  ASSERT_TRUE(removed.ok) << removed.error;
  auto again = invoke("plugin:app|remove_listener", listener);
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.error, "no listener 7 for the event `back-button`");

  auto missing = invoke("plugin:app|register_listener", {{"event", "back-button"}});
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.error,
            "invalid args `handler` for command `register_listener`: command register_listener "
            "missing required key handler");
}

TEST(AppPlugin, CommandsOutsideTheGrantsNeverReachThePlugin) {
  auto refused = invoke("plugin:app|exit", {{"code", 0}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Command plugin:app|exit not allowed by ACL");
}

}  // namespace
}  // namespace ostel::test
