// The web-platform-tests URL Pattern data, for the form the access tables use: a pattern
// given as one constructor string without a base URL, matched against one URL string.
//
// Skipped, because UrlPattern takes neither: cases whose pattern is given as components
// (a dictionary) or with a base URL or options (ignoreCase), and cases whose input is
// given as components or with a base URL. The expected component strings and match groups
// are not compared either: UrlPattern answers only whether a URL matches.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/url_pattern.h"
#include "wpt_json.h"

namespace {

nlohmann::json load_cases() {
  return ostel::test::read_wpt_json(std::string(OSTEL_ACCESS_TEST_DATA_DIR) +
                                    "/urlpatterntestdata.json");
}

bool one_string(const nlohmann::json& list) {
  return list.is_array() && list.size() == 1 && list[0].is_string();
}

TEST(UrlPatternWpt, ConstructorStringCases) {
  const nlohmann::json cases = load_cases();
  std::map<std::string, int> skipped;
  int ran = 0;
  for (const auto& entry : cases) {
    if (!one_string(entry["pattern"])) {
      ++skipped["pattern as components, or with a base URL or options"];
      continue;
    }
    const bool has_input = entry.contains("inputs");
    if (has_input && !one_string(entry["inputs"])) {
      ++skipped["input as components or with a base URL"];
      continue;
    }
    const auto& expected_match = entry.value("expected_match", nlohmann::json());
    if (expected_match.is_string()) {
      ++skipped["input expected to throw"];
      continue;
    }
    const auto pattern = entry["pattern"][0].get<std::string>();
    const bool expect_error = entry.value("expected_obj", nlohmann::json()) == "error";
    const auto compiled = ostel::fw::UrlPattern::compile(pattern);
    ++ran;
    if (expect_error) {
      EXPECT_FALSE(compiled.has_value()) << "pattern " << pattern << " should not compile";
      continue;
    }
    ASSERT_TRUE(compiled.has_value()) << "pattern " << pattern << " should compile";
    if (!has_input) continue;
    const auto input = entry["inputs"][0].get<std::string>();
    EXPECT_EQ(compiled->matches(input), !expected_match.is_null())
        << "pattern " << pattern << " against " << input;
  }
  std::cout << "ran " << ran << " cases";
  for (const auto& [why, count] : skipped) std::cout << "; skipped " << count << " (" << why << ")";
  std::cout << "\n";
}

}  // namespace
