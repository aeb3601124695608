// Every case of the web-platform-tests urltestdata.json: "failure" cases must not parse (a
// case whose base does not parse is expected to fail); the others must give the listed href
// and the value of every getter that the case lists.
//
// Not checked: "searchParams" (URLSearchParams, which this library does not offer) and
// "relativeTo" (the test of an <a> element's base, which only failure cases with a null base
// carry; they are checked against a null base here).
#include <gtest/gtest.h>

#include <string>

#include "url/url.h"
#include "wpt_data.h"

namespace {

using url_test::quoted;

struct Getter {
  const char* name;
  std::string (url::Url::*get)() const;
};

constexpr Getter kGetters[] = {
    {"href", &url::Url::href},         {"protocol", &url::Url::protocol},
    {"username", &url::Url::username}, {"password", &url::Url::password},
    {"host", &url::Url::host},         {"hostname", &url::Url::hostname},
    {"port", &url::Url::port},         {"pathname", &url::Url::pathname},
    {"search", &url::Url::search},     {"hash", &url::Url::hash},
    {"origin", &url::Url::origin},
};

TEST(UrlTestData, EveryCase) {
  int cases = 0;
  for (const auto& test : url_test::wpt_data("urltestdata.json")) {
    if (!test.is_object()) continue;  // comments
    ++cases;
    const std::string input = test.at("input").get<std::string>();
    const bool expect_failure = test.value("failure", false);
    std::optional<url::Url> base;
    const auto& base_text = test.at("base");
    std::string context = "input " + quoted(input);
    if (!base_text.is_null()) {
      context += " base " + quoted(base_text.get<std::string>());
      base = url::parse(base_text.get<std::string>());
      if (!base) {
        EXPECT_TRUE(expect_failure) << context << ": the base does not parse";
        continue;
      }
    }
    const auto parsed = url::parse(input, base ? &*base : nullptr);
    if (expect_failure) {
      EXPECT_FALSE(parsed) << context << ": parsed, to " << quoted(parsed->href())
                           << ", but should fail";
      continue;
    }
    if (!parsed) {
      ADD_FAILURE() << context << ": failed, should give "
                    << quoted(test.at("href").get<std::string>());
      continue;
    }
    for (const auto& getter : kGetters) {
      if (!test.contains(getter.name)) continue;
      EXPECT_EQ(((*parsed).*getter.get)(), test.at(getter.name).get<std::string>())
          << context << ": " << getter.name;
    }
  }
  EXPECT_EQ(cases, 891);
}

// The serializer's output parses back to itself (the property the fuzz target checks).
TEST(UrlTestData, HrefParsesToItself) {
  for (const auto& test : url_test::wpt_data("urltestdata.json")) {
    if (!test.is_object() || test.value("failure", false)) continue;
    const auto& base_text = test.at("base");
    std::optional<url::Url> base;
    if (!base_text.is_null()) base = url::parse(base_text.get<std::string>());
    const auto parsed = url::parse(test.at("input").get<std::string>(), base ? &*base : nullptr);
    if (!parsed) continue;  // reported by EveryCase
    const auto again = url::parse(parsed->href());
    ASSERT_TRUE(again) << quoted(parsed->href());
    EXPECT_EQ(again->href(), parsed->href());
  }
}

}  // namespace
