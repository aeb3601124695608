#include "src/main/script_quote.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ostel::shell {
namespace {

struct QuoteCase {
  std::string_view input;
  std::string_view expected;
};

TEST(QuoteScriptString, EscapesAndCopies) {
  using namespace std::string_view_literals;
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"https://app.example/panel?a=1", R"("https://app.example/panel?a=1")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"\t\n\r", R"("\t\n\r")"},
      {"a\0b"sv, R"("a\0b")"},
      {"a\0"sv, R"("a\0")"},
      {"it's a b", R"("it's a b")"},
      {"\u0648\u0644\u0646\u0627\u0631\u06CC\u06A9",
       "\"\u0648\u0644\u0646\u0627\u0631\u06CC\u06A9\""},
      {"\u00E9\U0001F600", "\"\u00E9\U0001F600\""},
      {"\x1B[0m", R"("\u{1b}[0m")"},
      {"\x7F", R"("\u{7f}")"},
      {"\x01\x1F", R"("\u{1}\u{1f}")"},
      {"\xC2\x85", R"("\u{85}")"},      // NEL, Cc
      {"a\u200Cb", R"("a\u{200c}b")"},  // ZWNJ: Cf and Grapheme_Extend
      {"e\u0301", R"("e\u{301}")"},     // combining acute
      {"\u064E", R"("\u{64e}")"},       // Arabic fatha
      {"a\u00A0b", R"("a\u{a0}b")"},    // Zs other than the space
      {"\u3000", R"("\u{3000}")"},
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},  // line ends inside a script literal
      {"\uFEFF", R"("\u{feff}")"},                // Cf
      {"\uE000", R"("\u{e000}")"},                // Co
      {"\U0010FFFF", R"("\u{10ffff}")"},          // Cn
      {"\xCD\xB8", R"("\u{378}")"},               // U+0378, unassigned
      {"\U000E0100", R"("\u{e0100}")"},           // variation selector, Grapheme_Extend
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(quote_script_string(c.input), c.expected)
        << ::testing::PrintToString(std::string(c.input));
  }
}

// "\0" before a digit would read back as a legacy octal escape ("\01" is U+0001), so that
// NUL is written in the long form.
TEST(QuoteScriptString, NulBeforeADigitTakesTheLongForm) {
  using namespace std::string_view_literals;
  EXPECT_EQ(quote_script_string("\0"
                                "1"sv),
            R"("\u{0}1")");
  EXPECT_EQ(quote_script_string("\0"
                                "9\0"
                                "a"sv),
            R"("\u{0}9\0a")");
}

TEST(QuoteScriptString, InvalidBytesEachBecomeAReplacementEscape) {
  EXPECT_EQ(quote_script_string("a\xFF"
                                "b"),
            R"("a\u{fffd}b")");
  EXPECT_EQ(quote_script_string("\xE2\x82"), R"("\u{fffd}\u{fffd}")");
  EXPECT_EQ(quote_script_string("\xED\xA0\x80"), R"("\u{fffd}\u{fffd}\u{fffd}")");
}

// ASCII takes a path of its own; it must escape exactly the characters the Unicode
// categories escape everywhere else.
TEST(QuoteScriptString, AsciiFollowsTheUnicodeCategories) {
  for (char32_t c = 1; c < 0x80; ++c) {
    if (c == U'"' || c == U'\\' || c == U'\t' || c == U'\n' || c == U'\r') continue;
    const std::string text(1, static_cast<char>(c));
    const bool control = u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
    EXPECT_EQ(quote_script_string(text) != "\"" + text + "\"", control)
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace ostel::shell
