/*
 * Compares glob patterns with whole texts from a table. The cases fix that matching is
 * case-sensitive, that it covers the text from end to end, and that a star may stand for nothing
 * at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/glob.h"

namespace {

using ostel::fw::GlobPattern;

struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

TEST(Glob, MatchesLiteralTextAndRuns) {
  // In "*ab" against "aab" the star must take just the first letter. The last pattern fails only
  // after 2000 letters, where plain backtracking would try a huge number of splits.
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main ", false},
      {"main", "mai", false},
      {"main", "", false},
      {"ostel-battle-*", "ostel-battle-", true},
      {"ostel-battle-*", "ostel-battle-7", true},
      {"ostel-battle-*", "ostel-battle-7-x*y", true},
      {"ostel-battle-*", "ostel-battle", false},
      {"ostel-battle-*", "OSTEL-battle-7", false},
      {"ostel-battle-*", "x-ostel-battle-7", false},
      {"private-*", "private-x", true},
      {"*", "", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*ab", "aab", true},
      {"a*a*a*a*b", std::string(2000, 'a'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlobPattern(c.pattern).matches(c.text), c.matches)
        << c.pattern << " against " << c.text;
  }
}

}  // namespace
