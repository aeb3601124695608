/*
 * Holds the JSON reader to two standards: the results written here, and nlohmann's own parser on
 * the same texts. A first test runs accepted and refused texts through both readers. The others
 * check what a comparison of short texts would not show: the depth limit, the exact end of the
 * input, and long strings.
 */
#include "framework/json_text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace ostel::fw {
namespace {

using Json = nlohmann::json;

// Each text with what it reads as (written back by nlohmann), or "" when it is refused; the
// reader must also agree with nlohmann's own parse on every one of them.
TEST(JsonText, ReadsWhatNlohmannReads) {
  struct Case {
    std::string text;
    std::string read;
  };
  // Object keys come back sorted, as nlohmann's default object is an ordered map, and of two equal
  // keys the later value stays. 18446744073709551615 is the largest unsigned 64-bit integer; one
  // more is read as the double 1.8446744073709552e+19.
  const Case cases[] = {
      {R"( {"b":[1,-2,3.5,true,false,null],"a":{}} )",
       R"({"a":{},"b":[1,-2,3.5,true,false,null]})"},
      {R"({"k":1,"k":2})", R"({"k":2})"},
      {"\xef\xbb\xbf[]", "[]"},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {R"("\u00e4\u20AC\ud83d\ude00\u0000")", "\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\\u0000\""},
      {"\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80 \x7f\"",
       "\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80 \x7f\""},
      {"\"plain text that runs past eight bytes, then \\u00e4 and more\"",
       "\"plain text that runs past eight bytes, then \xc3\xa4 and more\""},
      // Integers that fit stay integers; the rest become doubles, as in nlohmann.
      {"[0,-0,18446744073709551615,-9223372036854775808]",
       "[0,0,18446744073709551615,-9223372036854775808]"},
      {"[18446744073709551616,-9223372036854775809,1e2,-0.0,1E-400]",
       "[1.8446744073709552e+19,-9.223372036854776e+18,100.0,-0.0,0.0]"},
  };
  // Number limits are uneven: 1e400 is refused as too large, while 1E-400 above quietly becomes
  // 0.0. The byte cases cover UTF-8 that is cut short, overlong, a surrogate or beyond U+10FFFF.
  // Only JSON's own white space may surround a value, so a Unicode space before it or a vertical
  // tab after it is refused.
  const std::string refused[] = {"",
                                 " ",
                                 "{",
                                 "[1,]",
                                 R"({"a":1,})",
                                 "{} {}",
                                 "01",
                                 "1.",
                                 ".5",
                                 "1e",
                                 "+1",
                                 "-",
                                 "1e400",
                                 "tru",
                                 "nul",
                                 "True",
                                 "'a'",
                                 R"({a:1})",
                                 "[1 2]",
                                 "\"open",
                                 "\"a\\\"",
                                 "\"\\x\"",
                                 "\"\\u12g4\"",
                                 "\"\\u123\"",
                                 R"("\ud800")",
                                 R"("\udc00")",
                                 R"("\ud800\u0041")",
                                 "\"\t\"",
                                 "\"\x01\"",
                                 "\"\xc3\"",
                                 "\"\xc0\xaf\"",
                                 "\"\xed\xa0\x80\"",
                                 "\"\xf4\x90\x80\x80\"",
                                 "\"\xff\"",
                                 "\"\x80\"",
                                 "\xef\xbb[]",
                                 "\xe2\x80\x83[]",
                                 "[1]\x0b"};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // An empty text can stand for refusal because no JSON value is written as nothing.
  for (const auto& text : refused) all.push_back({text, ""});
  for (const auto& c : all) {
    // A limit of 8 is deeper than any text in the table, so a refusal here comes from the syntax
    // and not from the depth.
    const auto read = read_json_text(c.text, 8);
    EXPECT_EQ(read ? read->dump() : "", c.read) << c.text;
    // The last argument turns exceptions off; a text that nlohmann refuses then gives a discarded
    // value.
    const auto theirs = Json::parse(c.text, nullptr, false);
    EXPECT_EQ(read.has_value(), !theirs.is_discarded()) << c.text;
    if (read && !theirs.is_discarded()) {
      EXPECT_EQ(read->dump(), theirs.dump()) << c.text;
    }
  }
}

TEST(JsonText, BoundsTheDepthAndReadsTheExactLength) {
  // Nothing stands in the middle, so depth 3 gives [[[]]] and the innermost, empty pair counts as
  // a level.
  auto nested = [](int depth, char open, char close) {
    return std::string(static_cast<std::size_t>(depth), open) +
           std::string(static_cast<std::size_t>(depth), close);
  };
  EXPECT_TRUE(read_json_text(nested(3, '[', ']'), 3));
  EXPECT_FALSE(read_json_text(nested(4, '[', ']'), 3));
  EXPECT_TRUE(read_json_text(R"({"a":{"b":[]}})", 3));
  // The empty object is the fourth level, after two objects and an array.
  EXPECT_FALSE(read_json_text(R"({"a":{"b":[{}]}})", 3));
  EXPECT_FALSE(read_json_text("[]", 0));
  // A plain number opens no level, so it passes even a limit of 0, which refuses "[]".
  EXPECT_TRUE(read_json_text("5", 0));
  // A million levels are refused at the bound, without a million stack frames.
  EXPECT_FALSE(read_json_text(nested(1000000, '[', ']'), 64));
  // A NUL is neither the end nor part of a value.
  EXPECT_FALSE(read_json_text(std::string("[1]\0", 4), 8));
  // The length is given because a string made from the literal alone would end at the NUL.
  EXPECT_FALSE(read_json_text(std::string("\"a\0b\"", 5), 8));
  // The view stops before the closing bracket, so the array is unfinished although the bracket
  // follows in memory. The next line turns this round: the view holds only "12", and the bracket
  // behind it must not disturb the number.
  EXPECT_FALSE(read_json_text(std::string_view("[12]", 3), 8));
  EXPECT_EQ(*read_json_text(std::string_view("12]", 2), 8), Json(12));
}

TEST(JsonText, AReadStringIsTheTextItHolds) {
  // Long runs go through the eight-byte path; every special byte at every offset must stop it.
  for (char special : {'"', '\\', '\x1f', '\x80'}) {
    // 24 letters make three groups of eight, so each special byte is tried at every place in a
    // group and in more than one group.
    for (std::size_t at = 0; at < 24; ++at) {
      std::string body(24, 'x');
      body[at] = special;
      const auto read = read_json_text("\"" + body + "\"", 8);
      // A quote ends the string early and leaves text behind it; a backslash makes the unknown
      // escape \x, or in last place hides the closing quote; \x1f is a bare control character, and
      // \x80 is not valid UTF-8 by itself.
      EXPECT_FALSE(read) << static_cast<int>(special) << " at " << at;
    }
  }
  std::string text(100000, 'A');
  // The one letter that differs sits far inside the run, so a block that was lost, repeated or
  // shifted there would show in the comparison.
  text[54321] = '/';
  EXPECT_EQ(read_json_text("{\"data\":\"" + text + "\"}", 8)->at("data"), text);
}

}  // namespace
}  // namespace ostel::fw
