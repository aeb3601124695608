/*
 * Checks the plain functions that turn a page's request text into a command with its payload, and
 * the helpers for base64, depth, plugin keys and reply envelopes. No application or webview runs
 * here: each test hands in text and compares the value or the error that comes back. A good
 * request yields either JSON arguments or raw bytes; a bad one yields a reason in words.
 */
#include "framework/channel_request.h"

#include <gtest/gtest.h>

#include <string>

namespace ostel::fw {
namespace {

// The number in the middle adds no level: nested(2) is [[0]], two levels deep.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + "0" +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ChannelRequest, ReadsArgumentsAndBytes) {
  auto args = read_channel_request(R"({"cmd":"tts_speak","args":{"text":"s\u00e4lam"}})");
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args.value().command, "tts_speak");
  EXPECT_EQ(std::get<Json>(args.value().payload), Json({{"text", "s\xc3\xa4lam"}}));

  auto none = read_channel_request(R"({"cmd":"tts_stop"})");
  ASSERT_TRUE(none);
  // Missing arguments read as an empty object, not as null, so a handler can look up keys either
  // way.
  EXPECT_EQ(std::get<Json>(none.value().payload), Json::object());

  // Bytes win over arguments, as the page's side never sends both.
  auto bytes = read_channel_request(R"({"cmd":"x","bytes":"AQL/","args":{}})");
  ASSERT_TRUE(bytes);
  // The four letters stand for 0, 16, 11 and 63; their 24 bits regroup into the bytes 1, 2 and
  // 255.
  EXPECT_EQ(std::get<RawBytes>(bytes.value().payload), (RawBytes{1, 2, 255}));
}

TEST(ChannelRequest, RefusesWhatIsNotOneRequest) {
  // Broken syntax and too much depth share one message, so these cases cannot tell which of the
  // two was met.
  const std::string deep = "not one JSON object, or arguments nested deeper than 64";
  struct Case {
    std::string text;
    std::string why;
  };
  // The NUL cases are joined from std::string pieces because a plain literal would end at the NUL
  // and leave the rest untested.
  const Case cases[] = {
      {"", deep},
      {"not json", deep},
      {R"(["cmd","x"])", deep},
      {R"({"cmd":"x"} {})", deep},
      {std::string(R"({"cmd":"x"})") + '\0' + "junk", deep},
      {std::string(R"({"cmd":"x","args":")") + '\0' + "\"}", deep},
      {R"({"cmd":"x\ud800"})", deep},
      {R"({"cmd":"x","args":)" + nested(65) + "}", deep},
      {R"({"args":{}})", "no command name"},
      {R"({"cmd":""})", "no command name"},
      {R"({"cmd":5})", "no command name"},
      {R"({"cmd":"x","bytes":5})", "bytes that are not base64"},
      {R"({"cmd":"x","bytes":"AQL"})", "bytes that are not base64"},
      {R"({"cmd":"x","bytes":"A=L/"})", "bytes that are not base64"},
      {R"({"cmd":"x","bytes":"AQ L"})", "bytes that are not base64"},
  };
  for (const auto& c : cases) {
    auto read = read_channel_request(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.why) << c.text;
  }
  // The bound takes in 64 itself and is counted from the arguments, so the request's own braces do
  // not use up a level.
  EXPECT_TRUE(read_channel_request(R"({"cmd":"x","args":)" + nested(64) + "}"));
}

TEST(ChannelRequest, Base64AsBtoaWritesIt) {
  struct Case {
    const char* text;
    RawBytes bytes;
  };
  // Zero to three bytes cover each form of padding. "+/+/" holds the two letters that differ in
  // the URL alphabet, whose "-" and "_" are refused below.
  const Case cases[] = {
      {"", {}}, {"AA==", {0}}, {"AAE=", {0, 1}}, {"AAEC", {0, 1, 2}}, {"+/+/", {0xfb, 0xff, 0xbf}}};
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
  for (const char* bad : {"=", "A===", "====", "AA=A", "AAAA=", "-_AA"})
    EXPECT_FALSE(decode_base64(bad)) << bad;
}

TEST(ChannelRequest, DepthOfValuesTheFrameworkWritesBack) {
  EXPECT_TRUE(json_within_depth(Json(5), 0));
  EXPECT_TRUE(json_within_depth(Json::parse(nested(64)), 64));
  EXPECT_FALSE(json_within_depth(Json::parse(nested(65)), 64));
  // Levels here are object, array, object, array and the empty array inside it: five, so a bound
  // of 4 fails and 5 holds.
  EXPECT_FALSE(json_within_depth(Json::parse(R"({"a":[1,{"b":[[]]}]})"), 4));
  EXPECT_TRUE(json_within_depth(Json::parse(R"({"a":[1,{"b":[[]]}]})"), 5));
}

TEST(ChannelRequest, PluginKeysAndEnvelopes) {
  auto key = split_plugin_key("plugin:event|emit_to");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->plugin, "event");
  EXPECT_EQ(key->command, "emit_to");
  // Without a bar the key still names a plugin, with an empty command; without the exact
  // lower-case prefix it is no plugin key.
  auto bare = split_plugin_key("plugin:tray");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->plugin, "tray");
  EXPECT_EQ(bare->command, "");
  EXPECT_FALSE(split_plugin_key("tts_speak"));
  EXPECT_FALSE(split_plugin_key("Plugin:event|emit"));
  // The argument is JSON already written out, and it goes in as it stands, without being quoted as
  // a string.
  EXPECT_EQ(value_envelope("[1]"), R"({"v":[1]})");
  EXPECT_EQ(fetch_envelope(42), R"({"fetch":42})");
}

}  // namespace
}  // namespace ostel::fw
