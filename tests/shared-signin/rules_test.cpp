// The pure rules of the shared sign-in: record, marker, directory name, addresses, bodies.
#include "shared-signin/src/context.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/handoff_url.h"
#include "shared-signin/src/net_reply.h"
#include "shared-signin/src/now_millis.h"
#include "shared-signin/src/record.h"
#include "shared-signin/src/signed_out_marker.h"
#include "shared-signin/src/signin_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>

namespace ostel::signin {
namespace {

// Checks the sign-in rules that can be tried with plain values, without a keyring, a server or a
// lock file. Many tests hold a table of inputs and expected answers, run one loop over it and
// print the input on a mismatch, so a new edge case is usually one more row. The token declared
// here has the shortest accepted length; it is used to build records directly and, in quotes,
// inside the JSON texts that are read back. The directory tests alone change process state, namely
// the environment, and their fixture restores it.
const std::string token16 = "abcdefghij+/=~-.";  // 16 bytes, every extra character

TEST(SharedRecordNew, AppliesTheAlphabetsAndLengths) {
  struct Case {
    std::string user_id;
    std::string token;
    bool valid;
  };
  // Each limit is tried from both sides: an id of 64 bytes passes and 65 fails, a token of 16 or
  // 4096 bytes passes and 15 or 4097 fails. The rows with a bad character keep the token at 16
  // bytes, so the alphabet is the one rule that can refuse them. The last row passes an explicit
  // length, since a plain literal would end at its NUL and be refused for being short.
  const Case cases[] = {
      {std::string(64, 'a'), token16, true},
      {std::string(65, 'a'), token16, false},
      {"", token16, false},
      {"user.1", token16, false},
      {"user 1", token16, false},
      {"Az09_-", token16, true},
      {"us\xc3\xa9r", token16, false},
      {"u", std::string(4096, 'x'), true},
      {"u", std::string(4097, 'x'), false},
      {"u", std::string(15, 'x'), false},
      {"u", "abcdefghijklmnop", true},
      {"u", "abcdefghijklmno ", false},
      {"u", "abcdefghijklmno,", false},
      {"u", "abcdefghijklmno%", false},
      {"u", "abcdefghijklmno:", false},
      {"u", std::string("abcdefghijklmno\0", 16), false},
  };
  for (const auto& c : cases) {
    const auto record = shared_record_new(c.user_id, c.token);
    EXPECT_EQ(record.has_value(), c.valid) << c.user_id << " / " << c.token;
    // The fields are looked at only when a record exists; a refused row has nothing more to
    // compare.
    if (record) {
      EXPECT_EQ(record->v, 1);
      EXPECT_EQ(record->user_id, c.user_id);
      EXPECT_EQ(record->refresh_token, c.token);
    }
  }
}

// Two readings of the same clock bracket the stamp, so no tolerance has to be chosen. A stamp in
// seconds would fall far below the first reading.
TEST(SharedRecordNew, StampsTheWallClock) {
  const int64_t before = now_millis();
  const auto record = shared_record_new("u", token16);
  const int64_t after = now_millis();
  ASSERT_TRUE(record);
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, after);
}

TEST(SharedRecordJson, IsCompactInDeclaredOrderAndReadsBack) {
  // Filled in directly rather than through shared_record_new, so that the time stamp is a known
  // value. The token carries a slash and a plus, which must come out unescaped.
  SharedRecord record{1, "user_1", "a/b+c=d~e-f.g_h0", 1735689600123};
  EXPECT_EQ(
      shared_record_to_json(record),
      R"({"v":1,"user_id":"user_1","refresh_token":"a/b+c=d~e-f.g_h0","updated_at":1735689600123})");
  // A negative stamp is legal in a record and must keep its sign in the text.
  record.updated_at = -5;
  EXPECT_EQ(shared_record_to_json(record),
            R"({"v":1,"user_id":"user_1","refresh_token":"a/b+c=d~e-f.g_h0","updated_at":-5})");
  // Compares an optional with a record: a text that could not be read gives an empty optional,
  // which equals no record, so a failed read fails here too.
  EXPECT_EQ(shared_record_from_text(shared_record_to_json(record)), record);
}

TEST(SharedRecordText, ReadsEveryAcceptedForm) {
  // Plain quotes are enough to make a JSON string of this token, because it holds no quote,
  // backslash or control character.
  const std::string t = "\"" + token16 + "\"";
  struct Case {
    std::string text;
    std::optional<int64_t> updated_at;  // none: the text yields no record
  };
  const Case cases[] = {
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":7})", 7},
      {R"({"updated_at":-9223372036854775808,"refresh_token":)" + t + R"(,"user_id":"u","v":1})",
       std::numeric_limits<int64_t>::min()},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":9223372036854775807})",
       std::numeric_limits<int64_t>::max()},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + "}", 0},
      {" \t\r\n"
       R"({"v":1,"user_id":"u","refresh_token":)" +
           t + "}\n ",
       0},
      {R"({"v":1,"x":{"v":2,"user_id":[1,{"a":null}]},"user_id":"u","refresh_token":)" + t + "}",
       0},
      {R"({"v":1,"other":1,"other":2,"user_id":"u","refresh_token":)" + t + "}", 0},
      {R"({"v":1,"user_id":"\u0075","refresh_token":)" + t + "}", 0},
      {R"({"\u0076":1,"user_id":"u","refresh_token":)" + t + "}", 0},
      {"[1,\"u\"," + t + "]", 0},
      {"[1,\"u\"," + t + ",42]", 42},
      // Unreadable or invalid.
      {R"({"v":2,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":"1","user_id":"u","refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":1.0,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":1e0,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":256,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":9223372036854775808})",
       std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":1.5})", std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":null})", std::nullopt},
      {R"({"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":1,"refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":1,"user_id":"u"})", std::nullopt},
      {R"({"v":1,"user_id":"u","user_id":"u","refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":1,"updated_at":1})",
       std::nullopt},
      {R"({"v":1,"user_id":{"id":"u"},"refresh_token":)" + t + "}", std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + "} x", std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + "}{}", std::nullopt},
      // The reader must not stop at a NUL byte: it is text after the value.
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + std::string("}\0", 2), std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t + std::string("}\0garbage", 9), std::nullopt},
      {"[1,\"u\"," + t + std::string("]\n\0", 3), std::nullopt},
      {"\xEF\xBB\xBF"
       R"({"v":1,"user_id":"u","refresh_token":)" +
           t + "}",
       std::nullopt},
      {"[1,\"u\"]", std::nullopt},
      {"[1,\"u\"," + t + ",1,2]", std::nullopt},
      {"[1,\"u\"," + t + ",[]]", std::nullopt},
      {"[\"1\",\"u\"," + t + "]", std::nullopt},
      {"", std::nullopt},
      {"  \n", std::nullopt},
      {"null", std::nullopt},
      {"1", std::nullopt},
      {t, std::nullopt},
      {R"({"v":1,"user_id":"u","refresh_token":)" + t, std::nullopt},
      {R"({"v":1,/*c*/"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto record = shared_record_from_text(c.text);
    // Must be an ASSERT: if a text that should be refused gave a record, going on would
    // dereference the empty expected stamp below.
    ASSERT_EQ(record.has_value(), c.updated_at.has_value()) << c.text;
    if (record) {
      EXPECT_EQ(record->updated_at, *c.updated_at) << c.text;
      EXPECT_EQ(record->user_id, "u");
      EXPECT_EQ(record->refresh_token, token16);
    }
  }
}

TEST(SignedOutMarker, ParsesOneDecimalNumberOnly) {
  // White space around the number is dropped, Unicode spaces included, then one optional sign and
  // decimal digits must make up all the rest. Anything else gives 0, the same answer as for an
  // empty text. The two limits of int64_t are read exactly, and one above the maximum gives 0
  // instead of wrapping or being clamped.
  const std::pair<std::string, int64_t> cases[] = {
      {"1735689600123\n", 1735689600123},
      {"  42  ", 42},
      {"+7", 7},
      {"-5", -5},
      {"\xe2\x80\x83"
       "12\xc2\xa0",
       12},  // Unicode white space around
      {"\v\f9\r\n", 9},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 0},
      {"1 2", 0},
      {"1e3", 0},
      {"12.0", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"++5", 0},
      {"", 0},
      {"0x10", 0},
      {"\xff"
       "12",
       0},
  };
  for (const auto& [content, value] : cases) {
    EXPECT_EQ(parse_signed_out_at(content), value) << content;
  }
}

// The arguments are the previous stamp and the current time. The later of now and previous + 1
// wins: with 2000 stored at time 1000 the answer is 2001, so a clock that was set back cannot make
// the marker go backwards.
TEST(SignedOutMarker, NextStampIsLaterThanBothNowAndThePrevious) {
  EXPECT_EQ(next_signed_out_at(0, 1000), 1000);
  EXPECT_EQ(next_signed_out_at(2000, 1000), 2001);
  EXPECT_EQ(next_signed_out_at(1000, 1000), 1001);
  // Adding 1 to the maximum would overflow, so here the current time is taken although it is
  // earlier than the previous stamp. Without this, one absurd marker could never be replaced.
  EXPECT_EQ(next_signed_out_at(std::numeric_limits<int64_t>::max(), 1000), 1000);
}

TEST(NowMillis, CountsFromTheEpochAndIsZeroBeforeIt) {
  // Nanoseconds are cut, not rounded: 1 s and 999999999 ns are 1999 ms, not 2000.
  EXPECT_EQ(millis_since_epoch({1, 999999999}), 1999);
  EXPECT_EQ(millis_since_epoch({1735689600, 123456789}), 1735689600123);
  // A timespec counts its nanoseconds forward from the second, so this is half a second before the
  // epoch; it gives 0, not -500.
  EXPECT_EQ(millis_since_epoch({-1, 500000000}), 0);
  EXPECT_EQ(millis_since_epoch({-86400, 0}), 0);
  // A floor that tells milliseconds from seconds: a clock read in seconds would give a number
  // about a thousand times too small.
  EXPECT_GT(now_millis(), 1700000000000);
}

TEST(DeviceLockRule, AbandonedOnlyWhenMoreThanTwentySecondsOld) {
  // The nonzero nanoseconds matter. At {1021, 0} the nanosecond part is smaller than here, so the
  // age is just under 21 s and a rule that compared the two fields separately would get it wrong.
  const timespec modified{1000, 500};
  EXPECT_FALSE(lock_is_abandoned({1020, 500}, modified));  // exactly 20 s
  EXPECT_TRUE(lock_is_abandoned({1020, 501}, modified));   // 20 s and 1 ns
  EXPECT_TRUE(lock_is_abandoned({1021, 0}, modified));
  EXPECT_FALSE(lock_is_abandoned({1019, 999999999}, modified));
  // A modification time ahead of the clock counts as a lock in use, so a clock that was set back
  // does not break a lock somebody holds.
  EXPECT_FALSE(lock_is_abandoned({999, 0}, modified));  // in the future
  EXPECT_FALSE(lock_is_abandoned({1000, 500}, modified));
}

// Saves the variables that decide the directory before each test and restores them afterwards. The
// environment belongs to the whole process, so without this a test's values would reach the tests
// that run after it.
class SigninDir : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      // Unset and empty are kept apart, because the directory rule treats them differently. The
      // value is copied, since the pointer from getenv may not survive a later setenv.
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  // A null value unsets the variable, which lets a table row say "not set" as well as "set but
  // empty".
  static void set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // A variable that a test changes must be listed here, or its old value is not put back.
  static constexpr const char* names[] = {"OSTEL_SIGNIN_DIR", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// These digits become part of the directory name, so a change in the hash would move the
// directory: 0x09ba673d appears below as "09ba673d", with its leading zero kept.
TEST_F(SigninDir, HashMatchesTheOtherAppsDigits) {
  EXPECT_EQ(signin_dir_hash(""), 0x84222325u);
  EXPECT_EQ(signin_dir_hash("/home/user"), 0x09ba673du);
  EXPECT_EQ(signin_dir_hash("/root"), 0xd5b83f0au);
}

TEST_F(SigninDir, FollowsTheEnvironment) {
  struct Case {
    const char* signin_dir;
    const char* runtime;
    const char* tmpdir;
    const char* home;
    std::string expected;
  };
  // A non-empty OSTEL_SIGNIN_DIR is used as it stands, with no suffix. Otherwise the base is a
  // non-empty XDG_RUNTIME_DIR, then TMPDIR, then /tmp. An empty TMPDIR still counts as set and
  // leaves a relative name, whereas an empty XDG_RUNTIME_DIR is passed over. The suffix is the
  // hash of HOME; a missing HOME, or one that is not UTF-8, hashes as the empty text, as 84222325
  // shows.
  const Case cases[] = {
      {"/x/y", "/run/user/1", nullptr, "/root", "/x/y"},
      {"rel/dir", nullptr, nullptr, nullptr, "rel/dir"},
      {"", "/run/user/1", nullptr, "/home/user", "/run/user/1/ostel-signin-09ba673d"},
      {nullptr, "", "/var/tmp", "/root", "/var/tmp/ostel-signin-d5b83f0a"},
      {nullptr, nullptr, nullptr, nullptr, "/tmp/ostel-signin-84222325"},
      {nullptr, nullptr, "", "/root", "ostel-signin-d5b83f0a"},
      {nullptr, "/run/user/1", nullptr, "/home/\xff", "/run/user/1/ostel-signin-84222325"},
      {nullptr, "/run/user/1/", nullptr, "/root", "/run/user/1/ostel-signin-d5b83f0a"},
  };
  // Each row sets or unsets all four variables, so nothing carries over from the row before.
  for (const auto& c : cases) {
    set("OSTEL_SIGNIN_DIR", c.signin_dir);
    set("XDG_RUNTIME_DIR", c.runtime);
    set("TMPDIR", c.tmpdir);
    set("HOME", c.home);
    EXPECT_EQ(signin_dir().string(), c.expected);
  }
}

TEST(PercentEncode, KeepsUnreservedBytesOnly) {
  // Works on bytes, not characters: the two bytes of the accented letter become two escapes, with
  // upper-case hex digits.
  EXPECT_EQ(percent_encode("a b/\xc3\xa9"), "a%20b%2F%C3%A9");
  EXPECT_EQ(percent_encode("/app/pelquin?standalone=1&sv=1.1.0.8"),
            "%2Fapp%2Fpelquin%3Fstandalone%3D1%26sv%3D1.1.0.8");
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("!+%"), "%21%2B%25");
  EXPECT_EQ(percent_encode(std::string("\0\x7f", 2)), "%00%7F");
  EXPECT_EQ(percent_encode(""), "");
}

TEST(UrlPathPart, TakesPathQueryAndFragment) {
  // The result starts with exactly one slash: extra slashes at the front are collapsed, while
  // doubled ones further on stay. A browser would take a reference with two leading slashes as
  // naming another host. Text without a path gives "/", and a query or fragment directly after the
  // host gets a slash in front.
  const std::pair<std::string, std::string> cases[] = {
      {"https://app.ostel.io/app/pelquin?standalone=1&sv=1.1.0.8",
       "/app/pelquin?standalone=1&sv=1.1.0.8"},
      {"https://app.ostel.io", "/"},
      {"https://app.ostel.io?q=1", "/?q=1"},
      {"https://app.ostel.io#top", "/#top"},
      {"https://app.ostel.io//a//b", "/a//b"},
      {"///x", "/x"},
      {"//", "/"},
      {"/", "/"},
      {"  /p?q \n", "/p?q"},
      {"\xe2\x80\x83/p\xc2\xa0", "/p"},
      {"word", "/"},
      {"", "/"},
      {"x://y://z/w", "/z/w"},
      {"https://h:8443/p", "/p"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(url_path_part(text), expected) << text;
  }
}

TEST(SessionHandoffUrl, StartsWithTheSigninOriginAndEncodesBothValues) {
  // Because & and = inside the second value are escaped, its own sv parameter stays part of next
  // and does not become a parameter of the handoff address.
  EXPECT_EQ(session_handoff_url("t k/1", "/app/pelquin?standalone=1&sv=1.1.0.8"),
            std::string(signin_origin()) +
                "/api/sso/"
                "session?ticket=t%20k%2F1&next=%2Fapp%2Fpelquin%3Fstandalone%3D1%26sv%3D1.1.0.8");
}

TEST(RequestBodies, AreCompactWithMembersSortedByName) {
  EXPECT_EQ(logout_request_body("r/t"), R"({"everywhere":true,"refreshToken":"r/t"})");
  EXPECT_EQ(refresh_request_body("rt"), R"({"refreshToken":"rt"})");
  EXPECT_EQ(ticket_request_body(), R"({"panel":"zuvi-desktop"})");
  EXPECT_EQ(client_session_request_body("tk"), R"({"ticket":"tk"})");
  EXPECT_EQ(client_session_request_body(std::string("\"\\\b\t\n\f\r\x01\x1f\x7f/\xc3\xa9", 13)),
            "{\"ticket\":\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/\xc3\xa9\"}");
  // A byte that is not valid UTF-8 cannot be put in a JSON string, so there is no body at all.
  EXPECT_FALSE(refresh_request_body("\xff"));
}

TEST(BearerHeaderValue, RefusesControlCharactersButTab) {
  EXPECT_TRUE(bearer_header_value_ok("abc.DEF-123_~+/="));
  EXPECT_TRUE(bearer_header_value_ok("a\tb"));
  EXPECT_TRUE(bearer_header_value_ok("\xc3\xa9"));
  // A line break inside the value would end the header line, and what follows would be read as a
  // new header.
  EXPECT_FALSE(bearer_header_value_ok("a\nb"));
  EXPECT_FALSE(bearer_header_value_ok("a\rb"));
  EXPECT_FALSE(bearer_header_value_ok(std::string("a\0b", 3)));
  EXPECT_FALSE(bearer_header_value_ok("a\x7f"));
}

TEST(ReplyRules, StatusClasses) {
  EXPECT_EQ(failure_for_status(401), NetFailure::refused);
  EXPECT_EQ(failure_for_status(403), NetFailure::refused);
  // Redirects and informational answers count as unavailable too: only 2xx is success, and only
  // 401 and 403 mean refused.
  for (long status : {100L, 199L, 300L, 304L, 400L, 404L, 500L}) {
    EXPECT_EQ(failure_for_status(status), NetFailure::unavailable) << status;
  }
  for (long status : {200L, 204L, 299L}) {
    EXPECT_EQ(failure_for_status(status), std::nullopt) << status;
  }
}

TEST(ReplyRules, MemberChecks) {
  using nlohmann::json;
  // The texts passed here are all valid JSON, so value() has something to return; broken texts are
  // left to BodyIsOneJsonText.
  const auto parsed = [](const char* text) { return parse_reply_body(text).value(); };
  EXPECT_EQ(ticket_from(parsed(R"({"ticket":"0123456789abcdef"})")).value(), "0123456789abcdef");
  // 15 characters, one short of the ticket's minimum. The next case has enough digits but is a
  // number, which is not converted to text.
  EXPECT_FALSE(ticket_from(parsed(R"({"ticket":"0123456789abcde"})")));
  EXPECT_FALSE(ticket_from(parsed(R"({"ticket":1234567890123456789})")));
  EXPECT_FALSE(ticket_from(parsed("null")));
  EXPECT_FALSE(ticket_from(parsed(R"([{"ticket":"0123456789abcdef"}])")));

  // The token members must be present and be strings, but may be empty; the user id must also be
  // non-empty.
  auto session =
      client_session_from(parsed(R"({"user":{"id":"u1"},"token":"","refreshToken":""})"));
  ASSERT_TRUE(session);
  EXPECT_EQ(session.value().user_id, "u1");
  EXPECT_EQ(session.value().token, "");
  EXPECT_EQ(session.value().refresh_token, "");
  for (const char* text : {R"({"user":"u1","token":"a","refreshToken":"b"})",
                           R"({"user":{"id":42},"token":"a","refreshToken":"b"})",
                           R"({"user":{"id":""},"token":"a","refreshToken":"b"})",
                           R"({"user":{"id":"u"},"refreshToken":"b"})",
                           R"({"user":{"id":"u"},"token":"a","refreshToken":null})"}) {
    EXPECT_FALSE(client_session_from(parsed(text))) << text;
  }

  auto refreshed = refreshed_session_from(parsed(R"({"token":"t","refreshToken":"r","x":1})"));
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed.value().token, "t");
  EXPECT_EQ(refreshed.value().refresh_token, "r");
  EXPECT_FALSE(refreshed_session_from(parsed(R"({"token":"t"})")));
  EXPECT_FALSE(refreshed_session_from(parsed(R"({"token":5,"refreshToken":"r"})")));
}

TEST(ReplyRules, BodyIsOneJsonText) {
  EXPECT_TRUE(parse_reply_body("{} \r\n\t"));
  EXPECT_TRUE(parse_reply_body("[1,2]"));
  EXPECT_TRUE(parse_reply_body("null"));
  for (const std::string& text : std::vector<std::string>{
           "", " ", "{} x", "{}{}", "{", "nul", "\xEF\xBB\xBF{}", "{'a':1}", std::string("{}\0", 3),
           std::string("{} \0junk", 8), std::string("\0{}", 3)}) {
    // An accepted text is turned into an empty optional, which never equals bad_reply, so a wrong
    // acceptance fails the comparison without asking a successful result for its error.
    EXPECT_EQ(
        parse_reply_body(text).ok() ? std::optional<NetFailure>() : parse_reply_body(text).error(),
        NetFailure::bad_reply)
        << text;
  }
}

TEST(SigninFailureCodes, MapEveryFailureToItsAnswerCode) {
  EXPECT_EQ(signin_failure_code(SigninFailure::busy()), "busy");
  EXPECT_EQ(signin_failure_code(SigninFailure::refused()), "refused");
  EXPECT_EQ(signin_failure_code(SigninFailure::no_vault()), "no-vault");
  // A code given through with_code comes out unchanged.
  EXPECT_EQ(signin_failure_code(SigninFailure::with_code("bad-token")), "bad-token");
  EXPECT_EQ(signin_failure_code(signin_failure_from(NetFailure::refused)), "refused");
  EXPECT_EQ(signin_failure_code(signin_failure_from(NetFailure::unavailable)), "unavailable");
  EXPECT_EQ(signin_failure_code(signin_failure_from(NetFailure::bad_reply)), "bad-reply");
}

}  // namespace
}  // namespace ostel::signin
