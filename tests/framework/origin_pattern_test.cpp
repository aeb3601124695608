#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/origin_pattern.h"
#include "url/url.h"

namespace {

using ostel::fw::OriginPattern;

bool matches(const OriginPattern& pattern, std::string_view page_url) {
  const auto page = url::parse(page_url);
  return page.has_value() && pattern.matches(*page);
}

struct MatchCase {
  std::string pattern;
  std::string url;
  bool matches;
};

TEST(OriginPattern, MatchesSchemeHostAndDefaultPort) {
  const MatchCase cases[] = {
      // "*" takes any run, dots included, but the dot before the domain is literal.
      {"https://*.ostel.io", "https://a.ostel.io/", true},
      {"https://*.ostel.io", "https://a.b.ostel.io/x/y?q=1#h", true},
      {"https://*.ostel.io", "https://A.OSTEL.IO/", true},
      {"https://*.ostel.io", "https://ostel.io/", false},
      {"https://*.ostel.io", "https://evilostel.io/", false},
      {"https://*.ostel.io", "https://a.ostel.io.evil.test/", false},
      {"https://*.*.ostel.io", "https://a.b.ostel.io/", true},
      {"https://*.*.ostel.io", "https://a.ostel.io/", false},
      {"https://a*b.test", "https://ab.test/", true},
      {"https://a*b.test", "https://a.x.b.test/", true},
      {"https://a*b.test", "https://b.test/", false},
      {"https://*", "https://anything.test/", true},
      // Only https, and only its default port (which the URL parser drops).
      {"https://*.ostel.io", "http://a.ostel.io/", false},
      {"https://*.ostel.io", "wss://a.ostel.io/", false},
      {"https://app.ostel.io", "https://app.ostel.io:443/x#frag", true},
      {"https://app.ostel.io", "https://app.ostel.io:8443/", false},
      {"https://app.ostel.io", "ostel-app://app.ostel.io/", false},
      {"https://app.ostel.io", "https://x.app.ostel.io/", false},
      {"https://app.ostel.io", "https://app.ostel.io.test/", false},
      // Every path, query and fragment; userinfo is never read (URL patterns leave it a
      // wildcard when the pattern names none).
      {"https://app.ostel.io", "https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8", true},
      {"https://app.ostel.io", "https://user:pw@app.ostel.io/", true},
      {"https://app.ostel.io/", "https://app.ostel.io/panel", true},
      {"https://app.ostel.io/?#", "https://app.ostel.io/panel?q=1#top", true},
      {"https://app.ostel.io#", "https://app.ostel.io/?q", true},
      // The pattern's host is written as the URL parser writes hosts.
      {"HTTPS://APP.Ostel.IO", "https://app.ostel.io/", true},
      {"https://%61pp.ostel.io", "https://app.ostel.io/", true},
      {"https://app.ost\tel.io", "https://app.ostel.io/", true},
      {"https://café.test", "https://xn--caf-dma.test/", true},
      {"https://*.CAFÉ.test", "https://a.xn--caf-dma.test/", true},
      {"https://xn--caf-dma.test", "https://CAFÉ.test/", true},
      {"https://127.0.0.1", "https://127.0.0.1:443/", true},
      {"https://0x7f.1", "https://127.0.0.1/", true},
      {"https://127.0.0.1", "https://127.0.0.2/", false},
      {"https://[\\:\\:1]", "https://[0:0::1]/", true},
      {"https://[\\:\\:a]", "https://[::A]/", true},
      {"https://[\\:\\:1]", "https://[::2]/", false},
      {"https://[\\:\\:1]", "https://[::1]:8443/", false},
      // An escaped star in the host is a literal star, not a wildcard.
      {"https://a%2Ab.test", "https://a*b.test/", true},
      {"https://a%2Ab.test", "https://axb.test/", false},
  };
  for (const MatchCase& c : cases) {
    const auto pattern = OriginPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(matches(*pattern, c.url), c.matches) << c.pattern << " against " << c.url;
  }
}

TEST(OriginPattern, RefusesEveryOtherShape) {
  const struct {
    const char* what;
    const char* pattern;
  } cases[] = {
      {"nothing", ""},
      {"no host", "https://"},
      {"no scheme", "app.ostel.io"},
      {"no slashes", "https:app.ostel.io"},
      {"http", "http://app.ostel.io"},
      {"wss", "wss://app.ostel.io"},
      {"the app-asset scheme", "ostel-app://localhost"},
      {"default port", "https://app.ostel.io:443"},
      {"other port", "https://app.ostel.io:8443"},
      {"port wildcard", "https://app.ostel.io:*"},
      {"username", "https://user@app.ostel.io"},
      {"username and password", "https://u:p@app.ostel.io"},
      {"path", "https://app.ostel.io/app"},
      {"path of two slashes", "https://app.ostel.io//"},
      {"path wildcard", "https://app.ostel.io/*"},
      {"query", "https://app.ostel.io?q=1"},
      {"fragment", "https://app.ostel.io/#top"},
      {"named group", "https://:sub.ostel.io"},
      {"regular expression", "https://(sub.)?ostel.io"},
      {"optional group", "https://{sub.}?ostel.io"},
      {"modifier", "https://*+.ostel.io"},
      {"escape", "https://\\*.ostel.io"},
      {"space", "https://exa mple.com"},
      {"forbidden code point", "https://bad<host"},
      {"percent-encoded slash", "https://a%2Fb.test"},
      {"text ending in a number that is no IPv4 address", "https://*.127.0.0.1"},
      {"IPv4 address out of range", "https://256.256.256.256"},
      {"IPv6 without the escapes", "https://[::1]"},
      {"IPv6 not in its canonical form", "https://[0\\:0\\:\\:1]"},
      {"IPv6 with a wildcard", "https://[*\\:1]"},
      {"IPv6 inside other text", "https://*[\\:\\:1]"},
      {"IPv6 with a port", "https://[\\:\\:1]:443"},
      {"invalid UTF-8", "https://a\xff.test"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(OriginPattern::compile(c.pattern).has_value()) << c.what << ": " << c.pattern;
  }
}

// A page decides its host: a long one must not exhaust the stack or take quadratic time.
TEST(OriginPattern, LongHostsMatchWithoutDeepRecursion) {
  const auto pattern = OriginPattern::compile("https://*.*.ostel.io");
  ASSERT_TRUE(pattern);
  std::string many_labels;
  for (int i = 0; i < 20'000; ++i) many_labels += "a.";
  EXPECT_TRUE(matches(*pattern, "https://" + many_labels + "ostel.io/"));
  EXPECT_FALSE(matches(*pattern, "https://" + many_labels + "ostel.test/"));
  EXPECT_FALSE(matches(*pattern, "https://" + std::string(100'000, 'a') + ".ostel.io/"));
}

}  // namespace
