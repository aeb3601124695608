/*
 * Checks how a command call is admitted or refused, given its key, window label, webview label and
 * page address. Requests go through one helper that parses the address and then asks check_access,
 * mostly against a shared authority with the three remote hosts kept disjoint. Two tests build an
 * authority of their own: one with overlapping hosts, to see several grants kept, and one whose
 * denied table is filled in.
 */
#include <gtest/gtest.h>

#include <string>

#include "app-context/access_tables.h"
#include "framework/access.h"
#include "url/url.h"

namespace {

using ostel::fw::AccessAuthority;
using ostel::fw::AccessDecision;
using ostel::fw::AccessRequest;

// Hosts kept apart, so that each origin rule can be told from the others.
const AccessAuthority& authority() {
  // Built once and shared by the tests, so it must stay unchanged; a test that needs a different
  // table builds its own.
  static const AccessAuthority a = ostel::app_context::build_access_authority(
      "https://app.pelquin.test", "https://play.pelquin.app", "https://*.ostel.test");
  return a;
}

// The check as the channel calls it: the caller's address parsed first, nullptr when it
// does not parse.
AccessDecision check_page(const AccessAuthority& a, std::string_view key, std::string_view window,
                          std::string_view webview, std::string_view page_url) {
  const auto page = url::parse(page_url);
  // The request holds only a pointer to the parsed address. It points into the local page, which
  // outlives the call. An address that does not parse, such as the empty one, arrives as nullptr
  // and matches no origin rule.
  return ostel::fw::check_access(a, AccessRequest{key, window, webview, page ? &*page : nullptr});
}

constexpr const char* kAppPage = "https://app.pelquin.test/app/pelquin?standalone=1&sv=1.1.0.8";
constexpr const char* kLocalPage = "ostel-app://localhost/index.html";

// One request and its expected outcome. An admitted case that leaves first_grant empty expects
// admission without any grant.
struct Case {
  const char* what;
  std::string key;
  std::string window;
  std::string url;
  bool admitted;
  // The source of the first kept grant's origin rule ("local" for the local rule).
  std::string first_grant = {};
};

TEST(AccessCheck, DecidesByLabelOriginAndKey) {
  // Most rows change one thing from an admitted request, so a failure points at the rule
  // concerned. "ostel-battle-" is admitted because the wildcard also accepts nothing after the
  // prefix; "ostel-game" fits none of the three label patterns, and is refused even for the local
  // page. Labels and keys are compared exactly, so capitals, a trailing blank or a missing letter
  // all lead to refusal.
  const Case cases[] = {
      {"app host", "tts_speak", "main", kAppPage, true, "https://app.pelquin.test"},
      {"app host over http", "tts_speak", "main", "http://app.pelquin.test/app/pelquin", false},
      {"app host with a port", "tts_speak", "main", "https://app.pelquin.test:8443/", false},
      {"service host", "tts_speak", "main", "https://play.pelquin.app/game?x=1", true,
       "https://play.pelquin.app"},
      {"platform domain itself", "tts_speak", "main", "https://ostel.test/", false},
      {"subdomain, depth 1", "tts_speak", "main", "https://a.ostel.test/", true,
       "https://*.ostel.test"},
      {"subdomain, depth 2", "tts_speak", "main", "https://a.b.ostel.test/p#h", true,
       "https://*.ostel.test"},
      {"local page", "tts_speak", "main", kLocalPage, true, "local"},
      {"foreign host", "tts_speak", "main", "https://evil.test/", false},
      {"no URL", "tts_speak", "main", "", false},
      {"battle window", "tts_speak", "ostel-battle-7", kAppPage, true, "https://app.pelquin.test"},
      {"battle prefix alone", "tts_speak", "ostel-battle-", kAppPage, true,
       "https://app.pelquin.test"},
      {"private window", "ostel_update_begin", "private-x", kAppPage, true,
       "https://app.pelquin.test"},
      {"default extra-window label", "tts_speak", "ostel-game", kAppPage, false},
      {"label in capitals", "tts_speak", "Main", kAppPage, false},
      {"local page, ungranted label", "tts_speak", "ostel-game", kLocalPage, false},
      {"zuvi_devtools", "zuvi_devtools", "main", kAppPage, true, "https://app.pelquin.test"},
      {"zuvi_private_window", "zuvi_private_window", "main", kAppPage, true,
       "https://app.pelquin.test"},
      {"zuvi_set_options", "zuvi_set_options", "main", kAppPage, true, "https://app.pelquin.test"},
      {"tray command", "plugin:tray|new", "main", kAppPage, true, "https://app.pelquin.test"},
      {"tray command", "plugin:tray|set_tooltip", "main", kAppPage, true,
       "https://app.pelquin.test"},
      {"window command outside the default group", "plugin:window|set_title", "main", kAppPage,
       false},
      {"webview command outside the default group", "plugin:webview|create_webview", "main",
       kAppPage, false},
      {"name in capitals", "TTS_SPEAK", "main", kAppPage, false},
      {"trailing blank", "tts_speak ", "main", kAppPage, false},
      {"missing last letter", "tts_spea", "main", kAppPage, false},
      {"unknown key", "no_such_command", "main", kAppPage, false},
      {"channel fetch, no grant needed", std::string(ostel::fw::kChannelFetchCommand), "ostel-game",
       "https://evil.test/", true},
  };
  for (const Case& c : cases) {
    // The window label is passed for the webview as well, as when a window holds one webview of
    // the same name.
    const auto d = check_page(authority(), c.key, c.window, c.window, c.url);
    EXPECT_EQ(d.admitted, c.admitted) << c.what;
    if (!c.admitted) {
      // The text is the same whether the label, the origin or the key was at fault, so it does not
      // tell the caller which one failed.
      EXPECT_EQ(d.refusal, "Command " + c.key + " not allowed by ACL") << c.what;
      EXPECT_TRUE(d.grants.empty()) << c.what;
      continue;
    }
    EXPECT_TRUE(d.refusal.empty()) << c.what;
    // The channel fetch command is admitted before any grant is looked up, even from a foreign
    // host in an ungranted window, and so its list of grants stays empty.
    if (c.first_grant.empty()) {
      EXPECT_TRUE(d.grants.empty()) << c.what;
      continue;
    }
    // Exactly one, because no address here fits two of the origin rules. ASSERT guards the call to
    // front() below.
    ASSERT_EQ(d.grants.size(), 1u) << c.what;
    const auto& rule = d.grants.front()->origin_rule;
    EXPECT_EQ(rule.local ? std::string("local") : rule.source, c.first_grant) << c.what;
  }
}

// Webview grants are empty, so a granted webview label inside an ungranted window does not
// count.
TEST(AccessCheck, WebviewLabelAloneGrantsNothing) {
  // The labels are the reverse of a granted call: the webview is "main", but its window
  // "ostel-game" fits no window pattern.
  const auto d = check_page(authority(), "tts_speak", "ostel-game", "main", kAppPage);
  EXPECT_FALSE(d.admitted);
}

TEST(AccessCheck, MainWindowMayInvokeEveryKeyFromTheAppHostAndLocally) {
  // Walks the table itself, so a newly granted command is covered without a change here.
  for (const auto& [key, grants] : authority().allowed) {
    for (const char* page : {kAppPage, kLocalPage}) {
      const auto d = check_page(authority(), key, "main", "main", page);
      EXPECT_TRUE(d.admitted) << key << " from " << page;
    }
    // Key and labels are the same as in the admitted calls, which leaves the origin as the only
    // reason for refusal.
    const auto foreign = check_page(authority(), key, "main", "main", "https://elsewhere.test/");
    EXPECT_FALSE(foreign.admitted) << key;
  }
}

// With the production values the app host lies inside the platform domain: both remote
// rules accept it, and both grants are kept in table order.
TEST(AccessCheck, KeepsEveryMatchingGrantInTableOrder) {
  const AccessAuthority production = ostel::app_context::build_access_authority(
      "https://app.ostel.io", "https://play.ostel.app", "https://*.ostel.io");
  const auto d =
      check_page(production, "tts_stop", "main", "main", "https://app.ostel.io/app/pelquin");
  ASSERT_TRUE(d.admitted);
  // Of the four grants the local rule and the service host do not fit this address. The app host
  // comes before the platform wildcard in the table, hence the order checked below.
  ASSERT_EQ(d.grants.size(), 2u);
  EXPECT_EQ(d.grants[0]->origin_rule.source, "https://app.ostel.io");
  EXPECT_EQ(d.grants[1]->origin_rule.source, "https://*.ostel.io");
}

// The denied table is consulted before the allowed one.
TEST(AccessCheck, DeniedTableWinsOverAllowed) {
  AccessAuthority a = ostel::app_context::build_access_authority(
      "https://app.pelquin.test", "https://play.pelquin.app", "https://*.ostel.test");
  // Copying the allowed grants into the denied table makes the same request match both, so the
  // outcome depends on precedence alone.
  a.denied["tts_speak"] = a.allowed.at("tts_speak");
  const auto d = check_page(a, "tts_speak", "main", "main", kAppPage);
  EXPECT_FALSE(d.admitted);
  EXPECT_EQ(d.refusal, "Command tts_speak not allowed by ACL");
  // A denial is bound to its key: another command from the same page and window is still admitted.
  EXPECT_TRUE(check_page(a, "tts_stop", "main", "main", kAppPage).admitted);
}

}  // namespace
