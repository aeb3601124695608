#include "src/main/unicode_text.h"

#include "base/utf8.h"
#include "base/white_space.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ostel::shell {
namespace {

TEST(UnicodeText, ValidUtf8) {
  for (const std::string_view text : {
           std::string_view(""), std::string_view("fa_IR.UTF-8"),
           std::string_view("\xD9\x88\xD9\x84"),  // Persian letters
           std::string_view("\xE2\x82\xAC"),      // U+20AC
           std::string_view("\xEF\xBF\xBF"),      // U+FFFF
           std::string_view("\xF0\x9F\x98\x80"),  // U+1F600
           std::string_view("\xF4\x8F\xBF\xBF"),  // U+10FFFF
           std::string_view("a\0b", 3),           // NUL is a character
       }) {
    EXPECT_TRUE(base::is_valid_utf8(text)) << testing::PrintToString(std::string(text));
  }
}

TEST(UnicodeText, InvalidUtf8) {
  for (const std::string_view text : {
           std::string_view("\x80"),              // stray continuation byte
           std::string_view("\xC0\x80"),          // overlong NUL
           std::string_view("\xC1\xBF"),          // overlong
           std::string_view("\xE0\x80\xAF"),      // overlong
           std::string_view("\xF0\x8F\xBF\xBF"),  // overlong
           std::string_view("\xED\xA0\x80"),      // surrogate U+D800
           std::string_view("\xED\xBF\xBF"),      // surrogate U+DFFF
           std::string_view("\xF4\x90\x80\x80"),  // past U+10FFFF
           std::string_view("\xF5\x80\x80\x80"),  // lead byte never used
           std::string_view("\xFF"),
           std::string_view("fa\xE2\x82"),  // truncated at the end
           std::string_view("\xE2\x82"
                            "a"),       // continuation missing
           std::string_view("ok\xD9"),  // truncated two-byte form
       }) {
    EXPECT_FALSE(base::is_valid_utf8(text)) << testing::PrintToString(std::string(text));
  }
}

TEST(UnicodeText, InvalidStepCoversOneByte) {
  const base::Utf8Char c = base::decode_utf8_char(
      "\xE2\x82"
      "a",
      0);
  EXPECT_FALSE(c.valid);
  EXPECT_EQ(c.size, 1U);
  EXPECT_EQ(c.code_point, U'\uFFFD');
  const base::Utf8Char four = base::decode_utf8_char("x\xF0\x9F\x98\x80", 1);
  EXPECT_TRUE(four.valid);
  EXPECT_EQ(four.size, 4U);
  EXPECT_EQ(four.code_point, U'\U0001F600');
}

TEST(UnicodeText, TrimWhiteSpace) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  for (const Case& c : {
           Case{"", ""}, Case{"fa", "fa"}, Case{" \t\n\v\f\r fa_IR \r\n", "fa_IR"},
           Case{"  \t ", ""}, Case{"a b", "a b"},  // inside stays
           Case{"\xC2\xA0"
                "fa"
                "\xC2\xA0",
                "fa"},  // U+00A0
           Case{"\xC2\x85"
                "fa",
                "fa"},  // U+0085
           Case{"\xE3\x80\x80"
                "fa"
                "\xE2\x80\x83",
                "fa"},  // U+3000, U+2003
           Case{"\xE2\x80\xA8"
                "fa"
                "\xE2\x80\xA9",
                "fa"},  // U+2028, U+2029
           Case{"\xE2\x80\x8B"
                "fa",
                "\xE2\x80\x8B"
                "fa"},              // U+200B is not White_Space
           Case{" \xFF ", "\xFF"},  // an invalid byte stops it
       }) {
    EXPECT_EQ(base::trim_white_space(c.input), c.expected)
        << testing::PrintToString(std::string(c.input));
  }
}

// ASCII takes a path of its own; it must agree with the Unicode property, which leaves out
// the information separators U+001C to U+001F.
TEST(UnicodeText, TrimWhiteSpaceAsciiFollowsTheProperty) {
  for (char32_t c = 0; c < 0x80; ++c) {
    const std::string text(1, static_cast<char>(c));
    EXPECT_EQ(base::trim_white_space(text).empty(),
              u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0)
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(UnicodeText, ToLowerCaseIsFullUnicode) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  for (const Case& c : {
           Case{"EN", "en"}, Case{"fa", "fa"}, Case{"\xC3\x89", "\xC3\xA9"},  // É -> é
           Case{"\xC4\xB0", "i\xCC\x87"},                 // İ -> i + U+0307, not "i"
           Case{"\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82"},  // ΑΣ -> ας (final sigma)
           Case{"\xD9\x88", "\xD9\x88"},                  // no case: unchanged
       }) {
    EXPECT_EQ(to_lower_case(c.input), c.expected) << testing::PrintToString(std::string(c.input));
  }
}

// ASCII takes a path of its own; it must give what ICU gives for the same text.
TEST(UnicodeText, ToLowerCaseAsciiFollowsIcu) {
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(ascii);
  unicode.toLower(icu::Locale::getRoot());
  std::string expected;
  unicode.toUTF8String(expected);
  EXPECT_EQ(to_lower_case(ascii), expected);
}

}  // namespace
}  // namespace ostel::shell
