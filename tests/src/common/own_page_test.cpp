/*
 * Pins when is_own_main_page_at accepts a page: the window label is exactly main, the scheme is
 * https and the host equals that of the panel address. One test uses a dotted panel host and the
 * other a dotless one, which shows that the answer follows the address passed in.
 */
#include <gtest/gtest.h>

#include "src/common/addresses.h"

namespace {

using ostel::shell::is_own_main_page_at;

struct Case {
  const char* label;
  const char* url;
  bool own;
};

TEST(OwnMainPage, MainWindowOnAnHttpsPageOfThePanelHost) {
  const char* panel = "https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8";
  // Port, path, query, fragment, user info and the host's letter case may differ from the panel
  // address. The host must match as a whole: a subdomain, the parent domain and a longer name that
  // starts with it are refused.
  const Case cases[] = {
      {"main", "https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8", true},
      {"main", "https://app.ostel.io:8443/other/path?x=1#frag", true},
      {"main", "https://APP.Ostel.IO/", true},
      {"main", "https://user:pw@app.ostel.io/", true},
      {"main", "http://app.ostel.io/app/pelquin", false},
      {"main", "wss://app.ostel.io/", false},
      {"main", "https://x.app.ostel.io/", false},
      {"main", "https://ostel.io/", false},
      {"main", "https://app.ostel.io.evil.test/", false},
      {"main", "ostel-app://localhost/index.html", false},
      {"main", "", false},
      {"main", "not a url", false},
      {"Main", "https://app.ostel.io/", false},
      {"main ", "https://app.ostel.io/", false},
      {"ostel-battle-1", "https://app.ostel.io/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_own_main_page_at(c.label, c.url, panel), c.own) << c.label << " on " << c.url;
  }
}

// The test build's panel host has no dots; ports still do not count.
TEST(OwnMainPage, FollowsThePanelAddressGiven) {
  const char* panel = "https://localhost/app/pelquin?standalone=1&sv=1.1.0.8";
  EXPECT_TRUE(is_own_main_page_at("main", "https://localhost:8443/x", panel));
  EXPECT_FALSE(is_own_main_page_at("main", "https://a.localhost/", panel));
  EXPECT_FALSE(is_own_main_page_at("main", "https://app.ostel.io/", panel));
}

}  // namespace
