/*
 * Checks UrlPattern through its two ways of compiling: compile, which takes a pattern string as it
 * stands, and compile_origin, which takes an origin and widens it. Table tests compile one pattern
 * and hand it to a shared helper with URLs and their expected verdicts; the others call matches
 * directly. The last two tests cover cost on very long URLs and independence of copies.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/url_pattern.h"

namespace {

using ostel::fw::UrlPattern;

struct MatchCase {
  std::string url;
  bool matches;
};

// Source serves only the failure message and takes no part in matching. EXPECT rather than ASSERT
// lets the rest of the table run after one wrong verdict.
void expect_matches(const UrlPattern& pattern, const std::string& source,
                    const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(pattern.matches(c.url), c.matches) << source << " against " << c.url;
  }
}

TEST(UrlPattern, SubdomainWildcardTakesDotsButNotTheBareDomain) {
  const auto pattern = UrlPattern::compile_origin("https://*.ostel.io");
  ASSERT_TRUE(pattern);
  // The dot before ostel.io is literal, so the bare domain and evilostel.io both fail, while the
  // wildcard itself may span "a.b". Port 443 is the https default and counts as no port. Text that
  // is no URL answers false instead of failing.
  expect_matches(*pattern, "https://*.ostel.io",
                 {
                     {"https://a.ostel.io/", true},
                     {"https://a.b.ostel.io/x/y?q=1#h", true},
                     {"https://A.OSTEL.IO/", true},
                     {"https://a.ostel.io:443/", true},
                     {"https://ostel.io/", false},
                     {"https://evilostel.io/", false},
                     {"https://a.ostel.io.evil.test/", false},
                     {"http://a.ostel.io/", false},
                     {"wss://a.ostel.io/", false},
                     {"https://a.ostel.io:8443/", false},
                     {"ostel-app://localhost/index.html", false},
                     {"not a url", false},
                 });
}

TEST(UrlPattern, OriginWithoutPortMatchesOnlyTheDefaultPort) {
  const auto pattern = UrlPattern::compile_origin("https://app.ostel.io");
  ASSERT_TRUE(pattern);
  expect_matches(*pattern, "https://app.ostel.io",
                 {
                     {"https://app.ostel.io", true},
                     {"https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8", true},
                     {"https://app.ostel.io:443/x#frag", true},
                     {"https://app.ostel.io:8443/", false},
                     {"https://x.app.ostel.io/", false},
                     {"https://app.ostel.io.test/", false},
                     {"http://app.ostel.io/", false},
                 });
}

TEST(UrlPattern, OriginFormWidensAnEmptyPathQueryAndFragment) {
  const std::string source = "https://app.ostel.io/?#";
  const auto standard = UrlPattern::compile(source);
  const auto origin = UrlPattern::compile_origin(source);
  ASSERT_TRUE(standard);
  ASSERT_TRUE(origin);
  // The source spells out path "/", an empty query and an empty fragment. Each refused URL breaks
  // just one of the three, so every component is shown to be strict; the origin form then accepts
  // all three filled at once.
  EXPECT_TRUE(standard->matches("https://app.ostel.io/"));
  EXPECT_FALSE(standard->matches("https://app.ostel.io/panel"));
  EXPECT_FALSE(standard->matches("https://app.ostel.io/?q=1"));
  EXPECT_FALSE(standard->matches("https://app.ostel.io/#top"));
  EXPECT_TRUE(origin->matches("https://app.ostel.io/panel?q=1#top"));
  // A given path is kept.
  const auto path = UrlPattern::compile_origin("https://app.ostel.io/app/*");
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->matches("https://app.ostel.io/app/pelquin"));
  EXPECT_FALSE(path->matches("https://app.ostel.io/other"));
}

TEST(UrlPattern, RefusesWhatDoesNotCompile) {
  // Without a scheme there is no base URL to resolve against; 99999 exceeds the highest port,
  // 65535; the group "(a" is never closed; "(?=x)" is a lookahead; and a host cannot hold a blank.
  for (const char* source :
       {"", "app.ostel.io", "/app", "https://app.ostel.io:99999", "https://app.ostel.io/(a",
        "https://app.ostel.io/(?=x)", "https://exa mple.com"}) {
    EXPECT_FALSE(UrlPattern::compile(source).has_value()) << source;
  }
}

// Matching must stay linear and flat: a page decides its URL, and a long one must not
// exhaust the stack or take quadratic time.
TEST(UrlPattern, LongUrlsMatchWithoutDeepRecursion) {
  const auto origin = UrlPattern::compile_origin("https://*.ostel.io");
  ASSERT_TRUE(origin);
  const std::string long_path = "/" + std::string(1'000'000, 'x');
  EXPECT_TRUE(origin->matches("https://a.ostel.io" + long_path + "?" + std::string(100'000, 'q')));
  std::string many_labels;
  // 20,000 labels make a 40,000-character prefix. The second host differs only after it, where a
  // matcher that backtracks would start retrying every dot.
  for (int i = 0; i < 20'000; ++i) many_labels += "a.";
  EXPECT_TRUE(origin->matches("https://" + many_labels + "ostel.io/"));
  EXPECT_FALSE(origin->matches("https://" + many_labels + "ostel.test/"));

  // Both alternatives begin with "a", so each of the 200,000 repetitions offers a choice. The
  // final "d" makes the match fail only after all of them were read, the worst case for
  // backtracking.
  const auto custom = UrlPattern::compile("https://app.ostel.io/((?:ab|a)*)c");
  ASSERT_TRUE(custom);
  std::string ab;
  for (int i = 0; i < 200'000; ++i) ab += "ab";
  EXPECT_TRUE(custom->matches("https://app.ostel.io/" + ab + "c"));
  EXPECT_FALSE(custom->matches("https://app.ostel.io/" + ab + "d"));
}

TEST(UrlPattern, CopiesMatchLikeTheOriginal) {
  auto pattern = UrlPattern::compile_origin("https://*.ostel.io");
  ASSERT_TRUE(pattern);
  // The copy is taken before the original is replaced. If it still referred to the original's
  // state, it would now match play.ostel.app and refuse a.ostel.io.
  const UrlPattern copy = *pattern;
  pattern = UrlPattern::compile_origin("https://play.ostel.app");
  EXPECT_TRUE(copy.matches("https://a.ostel.io/"));
  EXPECT_FALSE(copy.matches("https://play.ostel.app/"));
  EXPECT_TRUE(pattern->matches("https://play.ostel.app/"));
}

}  // namespace
