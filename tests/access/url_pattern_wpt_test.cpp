// The web-platform-tests URL Pattern data, for the form the access tables use: a pattern
// given as one constructor string without a base URL, matched against one URL string.
//
// Skipped, because UrlPattern takes neither: cases whose pattern is given as components
// (a dictionary) or with a base URL or options (ignoreCase), and cases whose input is
// given as components or with a base URL. The expected component strings and match groups
// are not compared either: UrlPattern answers only whether a URL matches.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/url_pattern.h"

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The surrogate escaped at text[i] ("\\uXXXX"): 1 high, 2 low, 0 none.
int surrogate_at(const std::string& text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    if (!is_hex(text[k])) return 0;
  }
  const unsigned long v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
  if (v >= 0xD800 && v <= 0xDBFF) return 1;
  if (v >= 0xDC00 && v <= 0xDFFF) return 2;
  return 0;
}

// The data holds lone surrogates, which are no UTF-8; the web's URLPattern takes
// USVStrings, which turn each into U+FFFD, and so does this before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    const int kind = surrogate_at(text, i);
    if (kind == 1 && surrogate_at(text, i + 6) == 2) {
      out.append(text, i, 12);
      i += 11;
    } else if (kind != 0) {
      out += "\\ufffd";
      i += 5;
    } else {
      out.append(text, i, 2);
      ++i;
    }
  }
  return out;
}

nlohmann::json load_cases() {
  const std::string path = std::string(OSTEL_ACCESS_TEST_DATA_DIR) + "/urlpatterntestdata.json";
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "missing test data " << path;
    return nlohmann::json::array();
  }
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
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
    const std::string pattern = entry["pattern"][0];
    const bool expect_error = entry.value("expected_obj", nlohmann::json()) == "error";
    const auto compiled = ostel::fw::UrlPattern::compile(pattern);
    ++ran;
    if (expect_error) {
      EXPECT_FALSE(compiled.has_value()) << "pattern " << pattern << " should not compile";
      continue;
    }
    ASSERT_TRUE(compiled.has_value()) << "pattern " << pattern << " should compile";
    if (!has_input) continue;
    const std::string input = entry["inputs"][0];
    EXPECT_EQ(compiled->matches(input), !expected_match.is_null())
        << "pattern " << pattern << " against " << input;
  }
  std::cout << "ran " << ran << " cases";
  for (const auto& [why, count] : skipped) std::cout << "; skipped " << count << " (" << why << ")";
  std::cout << "\n";
}

}  // namespace
