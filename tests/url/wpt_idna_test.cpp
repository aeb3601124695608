// The host path of the parser against the web-platform-tests IDNA data: each input is parsed
// as "https://" + input + "/x" and its hostname compared with the expected output, or the
// parse expected to fail when the output is null.
//
// IdnaTestV2.json is already the URL Standard's view of Unicode's IdnaTestV2.txt: its generator
// left out the cases that differ under the URL Standard (IPv4-like names, STD3 rules, Bidi) and
// marks the hyphen (V2, V3), empty-label (A4_2) and length (A4_1) errors as ignored, which is
// what CheckHyphens and VerifyDnsLength off mean. Of the rest, the test skips only:
// - the empty input: "https:///x" has the host "x", so an empty host cannot be tested through
//   a URL (web-platform-tests' own IdnaTestV2 test skips it too);
// - expected successes whose input holds a code point that is unassigned in ICU's Unicode data
//   (ICU 72 has Unicode 15.0; the data is of a later Unicode, e.g. CJK Extension J of 17.0):
//   to ICU those are disallowed. Expected failures with such code points are still checked.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

#include "url/url.h"
#include "wpt_data.h"

namespace {

using url_test::quoted;

struct Outcome {
  bool ok = true;
  std::string message;
};

Outcome check_host(const std::string& input, const nlohmann::json& output) {
  const auto parsed = url::parse("https://" + input + "/x");
  if (output.is_null()) {
    if (parsed)
      return {false,
              "input " + quoted(input) + ": gave " + quoted(parsed->hostname()) + ", should fail"};
    return {};
  }
  const std::string expected = output.get<std::string>();
  if (!parsed)
    return {false, "input " + quoted(input) + ": failed, should give " + quoted(expected)};
  if (parsed->hostname() != expected) {
    return {false, "input " + quoted(input) + ": gave " + quoted(parsed->hostname()) +
                       ", should give " + quoted(expected)};
  }
  return {};
}

TEST(ToAscii, EveryCase) {
  int cases = 0;
  for (const auto& test : url_test::wpt_data("toascii.json")) {
    if (!test.is_object()) continue;
    ++cases;
    const Outcome outcome = check_host(test.at("input").get<std::string>(), test.at("output"));
    EXPECT_TRUE(outcome.ok) << outcome.message;
  }
  EXPECT_EQ(cases, 87);
}

// Whether ICU's Unicode data lacks a code point of the UTF-8 text.
bool has_code_point_unknown_to_icu(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    if (!u_isdefined(static_cast<UChar32>(c))) return true;
    i += n;
  }
  return false;
}

TEST(IdnaTestV2, ToAsciiThroughTheHostParser) {
  int cases = 0;
  int skipped = 0;
  for (const auto& test : url_test::wpt_data("IdnaTestV2.json")) {
    if (!test.is_object()) continue;
    ++cases;
    const std::string input = test.at("input").get<std::string>();
    if (input.empty() || (!test.at("output").is_null() && has_code_point_unknown_to_icu(input))) {
      ++skipped;
      continue;
    }
    const Outcome outcome = check_host(input, test.at("output"));
    EXPECT_TRUE(outcome.ok) << outcome.message << " (" << test.value("comment", "") << ")";
  }
  EXPECT_EQ(cases, 2671);
  // A newer ICU may skip fewer; more means the data or the parser changed.
  EXPECT_LE(skipped, 4) << skipped << " cases skipped";
}

}  // namespace
