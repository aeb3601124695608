#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ostel/build_config.h"
#include "page-script/page_script.h"
#include "src/common/addresses.h"
#include "src/main/setup.h"

namespace ostel::shell {
namespace {

std::string host() { return build::app_host; }

TEST(PanelAddress, IsThePanelPathOnTheAppHost) {
  EXPECT_EQ(panel_address(), "https://" + host() + "/app/pelquin?standalone=1&sv=1.1.0.8");
}

TEST(StartAddress, AcceptsOnlyHttpsOnTheAppHost) {
  const std::string panel(panel_address());
  struct Case {
    std::optional<std::string> argument;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, panel},
      // Port, path, query and fragment are not compared; the text is kept as given.
      {"https://" + host() + ":8443/other/path?q=1#f",
       "https://" + host() + ":8443/other/path?q=1#f"},
      {"https://" + host() + "/app/pelquin", "https://" + host() + "/app/pelquin"},
      {"http://" + host() + "/app/pelquin", panel},
      {"wss://" + host() + "/", panel},
      {"https://sub." + host() + "/", panel},
      {"https://" + host() + ".evil.example/", panel},
      {"not a url", panel},
      {"--ostel-signout=1", panel},
      {"", panel},
      {std::string("https://") + host() + "/\xff", panel},
      // Accepted, but not beginning with "http": the parser's form, so it opens as a URL.
      {"HTTPS://" + host() + "/x", "https://" + host() + "/x"},
      {"  https://" + host() + "/x  ", "https://" + host() + "/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_start_address(c.argument), c.expected) << c.argument.value_or("<none>");
  }
}

TEST(MainPageScript, PrefixesTheQuotedValues) {
  std::string script = main_page_script("https://h/a\"b\\c", "fa");
  EXPECT_TRUE(script.starts_with(
      "window.__OSL_PANEL_URL=\"https://h/a\\\"b\\\\c\";\nwindow.__OSL_BOOT_LANG=\"fa\";\n"))
      << script;
  std::string empty_language = main_page_script("x", "");
  const std::string prefix = "window.__OSL_PANEL_URL=\"x\";\nwindow.__OSL_BOOT_LANG=\"\";\n";
  ASSERT_TRUE(empty_language.starts_with(prefix)) << empty_language;
  // The page script follows the prefix unchanged, with nothing after it.
  EXPECT_EQ(empty_language.substr(prefix.size()), page_script::bridge_script());
}

}  // namespace
}  // namespace ostel::shell
