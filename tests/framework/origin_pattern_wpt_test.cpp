// The web-platform-tests URL Pattern cases that an origin pattern can state, run against
// OriginPattern. Kept:
// - a pattern given as one constructor string "https://" + host, with at most "/" after the
//   host (the only such case checks that a pattern without a port refuses port 8080);
// - a pattern given only as a hostname component whose text a constructor string would
//   read whole as the host: no "/", "?", "#", "@" or ":" that would end it there, and no
//   pattern syntax but "*". These are the cases that canonicalise or refuse a host
//   (IDNA, tabs and newlines dropped, forbidden code points); each is read as "https://"
//   + hostname, and its input, a hostname component or a URL string, as the page
//   "https://" + hostname + "/" or as that URL.
// Skipped: every other pattern (another scheme, a port, userinfo, a path, a query, a
// fragment, named groups, regular expressions, a base URL or options), which OriginPattern
// refuses by design, and inputs of any other components. The expected component strings
// and match groups are not compared: OriginPattern answers only whether a page matches.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/origin_pattern.h"
#include "url/url.h"
#include "wpt_json.h"

namespace {

using nlohmann::json;

bool is_host_of_the_shape(const std::string& host) {
  return !host.empty() && host.find_first_of("/?#@:\\{}()+") == std::string::npos;
}

// The pattern as an origin pattern's text, or nothing when the case is not of that shape.
std::optional<std::string> origin_pattern_of(const json& pattern) {
  if (!pattern.is_array() || pattern.size() != 1) return std::nullopt;
  const json& p = pattern[0];
  if (p.is_string()) {
    std::string text = p.get<std::string>();
    if (text.rfind("https://", 0) != 0) return std::nullopt;
    std::string host = text.substr(8);
    if (!host.empty() && host.back() == '/') host.pop_back();
    return is_host_of_the_shape(host) ? std::optional(text) : std::nullopt;
  }
  if (p.is_object() && p.size() == 1 && p.contains("hostname") && p["hostname"].is_string()) {
    const std::string host = p["hostname"].get<std::string>();
    return is_host_of_the_shape(host) ? std::optional("https://" + host) : std::nullopt;
  }
  return std::nullopt;
}

// The input as a page URL, or nothing when it is given in another form.
std::optional<std::string> page_of(const json& inputs) {
  if (!inputs.is_array() || inputs.size() != 1) return std::nullopt;
  const json& input = inputs[0];
  if (input.is_string()) return input.get<std::string>();
  if (input.is_object() && input.size() == 1 && input.contains("hostname") &&
      input["hostname"].is_string()) {
    return "https://" + input["hostname"].get<std::string>() + "/";
  }
  return std::nullopt;
}

TEST(OriginPatternWpt, CasesOfTheOriginShape) {
  const json cases = ostel::test::read_wpt_json(std::string(OSTEL_ACCESS_TEST_DATA_DIR) +
                                                "/urlpatterntestdata.json");
  std::map<std::string, int> skipped;
  int ran = 0;
  for (const json& entry : cases) {
    const auto source = origin_pattern_of(entry["pattern"]);
    if (!source) {
      ++skipped["pattern of another shape"];
      continue;
    }
    const bool has_input = entry.contains("inputs");
    const auto page = has_input ? page_of(entry["inputs"]) : std::nullopt;
    const json expected_match = entry.value("expected_match", json());
    if ((has_input && !page) || expected_match.is_string()) {
      ++skipped["input of another form, or expected to throw"];
      continue;
    }
    ++ran;
    const auto pattern = ostel::fw::OriginPattern::compile(*source);
    if (entry.value("expected_obj", json()) == "error") {
      EXPECT_FALSE(pattern.has_value()) << *source << " should be refused";
      continue;
    }
    ASSERT_TRUE(pattern.has_value()) << *source << " should compile";
    if (!page) continue;
    const auto parsed = url::parse(*page);
    EXPECT_EQ(parsed.has_value() && pattern->matches(*parsed), !expected_match.is_null())
        << *source << " against " << *page;
  }
  EXPECT_GT(ran, 0) << "no case of the origin shape in the data";
  std::cout << "ran " << ran << " cases";
  for (const auto& [why, count] : skipped) std::cout << "; skipped " << count << " (" << why << ")";
  std::cout << "\n";
}

}  // namespace
