// Rules of the parser that the web-platform-tests data does not pin down on its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/host.h"
#include "url/url.h"

namespace {

// Each bad sequence sits in the path, after a host that is fine on its own, so a rejection can
// only come from the bytes themselves.
TEST(Parse, RejectsInputThatIsNotUtf8) {
  const char* const inputs[] = {
      "http://example.com/\xFF",              // not a UTF-8 byte
      "http://example.com/\xC3",              // truncated sequence
      "http://example.com/\xC0\xAF",          // overlong "/"
      "http://example.com/\xED\xA0\x80",      // a surrogate
      "http://example.com/\xF4\x90\x80\x80",  // past U+10FFFF
  };
  for (const char* input : inputs) EXPECT_FALSE(url::parse(input)) << input;
  // Counter-check: C3 A9 is a well-formed two-byte sequence, so the rejections above are not a ban
  // on non-ASCII input.
  EXPECT_TRUE(url::parse("http://example.com/\xC3\xA9"));
}

TEST(Parse, EmbeddedNulIsPartOfTheInput) {
  // The length is explicit because a std::string built from the bare literal would end at the NUL:
  // 19 characters up to the slash after the host, then "a", NUL and "b" make 22.
  const std::string input("http://example.com/a\0b", 22);
  const auto parsed = url::parse(input);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->pathname(), "/a%00b");
}

TEST(Parse, RecordAccessors) {
  // The port is not the default of https, so host() must show it while hostname() leaves it out;
  // the brackets belong to both.
  const auto parsed = url::parse("HTTPS://User:Pw@[::1]:8443/a?q#f");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->scheme(), "https");
  EXPECT_TRUE(parsed->is_special());
  EXPECT_TRUE(parsed->has_host());
  EXPECT_EQ(parsed->host_kind(), url::HostKind::ipv6);
  EXPECT_EQ(parsed->hostname(), "[::1]");
  EXPECT_EQ(parsed->host(), "[::1]:8443");
  EXPECT_EQ(parsed->port_number(), 8443);
  EXPECT_EQ(parsed->query(), "q");
  EXPECT_EQ(parsed->fragment(), "f");
  EXPECT_FALSE(parsed->has_opaque_path());

  // With no "//" after the scheme there is no host at all, which the record reports as
  // HostKind::none, and the path is one opaque string.
  const auto mail = url::parse("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_FALSE(mail->has_host());
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_EQ(mail->host_kind(), url::HostKind::none);
}

// The getters show "" for both a null and an empty query or fragment; the record does not.
TEST(Parse, NullAndEmptyQueryAndFragmentDiffer) {
  struct Case {
    const char* input;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  // Only the first "#" and a "?" before it are delimiters: "?a#b?c#d" splits into the query "a"
  // and the fragment "b?c#d".
  const Case cases[] = {
      {"http://h/p", std::nullopt, std::nullopt}, {"http://h/p?", "", std::nullopt},
      {"http://h/p#", std::nullopt, ""},          {"http://h/p?#", "", ""},
      {"http://h/p?a#b?c#d", "a", "b?c#d"},       {"sc:opaque?#", "", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = url::parse(c.input);
    // ASSERT rather than EXPECT, since the lines below dereference the result; the first row that
    // does not parse ends the test.
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(parsed->query(), c.query) << c.input;
    EXPECT_EQ(parsed->fragment(), c.fragment) << c.input;
  }
  // Equality has to see the difference too, so a bare "?" or "#" makes a URL unequal to the one
  // without it.
  EXPECT_NE(*url::parse("http://h/p?"), *url::parse("http://h/p"));
  EXPECT_NE(*url::parse("http://h/p#"), *url::parse("http://h/p"));
}

// A relative reference keeps the base's user info and port, and its own query.
TEST(Parse, RelativeReferenceRecord) {
  const auto base = url::parse("https://u:p@h.example:8443/a/b?q#f");
  ASSERT_TRUE(base);
  // Resolving against "/a/b" drops the last segment "b", then ".." removes "a", which leaves "/c".
  // The base's fragment is not inherited.
  const auto parsed = url::parse("../c?r", &*base);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->href(), "https://u:p@h.example:8443/c?r");
  EXPECT_EQ(parsed->username(), "u");
  EXPECT_EQ(parsed->password(), "p");
  EXPECT_EQ(parsed->host(), "h.example:8443");
  EXPECT_EQ(parsed->port_number(), 8443);
  EXPECT_EQ(parsed->pathname(), "/c");
  EXPECT_EQ(parsed->query(), "r");
  EXPECT_EQ(parsed->fragment(), std::nullopt);
  // The same record from an absolute spelling: scheme and host are lower-cased, the port loses its
  // leading zero and "x/.." cancels out.
  EXPECT_EQ(*parsed, *url::parse("HTTPS://u:p@H.EXAMPLE:08443/x/../c?r"));
}

TEST(Parse, DefaultPorts) {
  EXPECT_EQ(url::default_port("http"), 80);
  EXPECT_EQ(url::default_port("https"), 443);
  EXPECT_EQ(url::default_port("ws"), 80);
  EXPECT_EQ(url::default_port("wss"), 443);
  EXPECT_EQ(url::default_port("ftp"), 21);
  // "file" is a special scheme but has no default port, so it answers like an unknown scheme.
  EXPECT_EQ(url::default_port("file"), std::nullopt);
  EXPECT_EQ(url::default_port("gopher"), std::nullopt);
  // A port is dropped only when it is the default of the URL's own scheme: 443 vanishes for wss
  // but stays for ws, whose default is 80.
  EXPECT_EQ(url::parse("wss://h:443/")->port(), "");
  EXPECT_EQ(url::parse("ws://h:443/")->port(), "443");
}

TEST(Parse, BlobOrigin) {
  // A blob URL takes its origin from the URL in its path. Here https passes its origin on, while
  // ftp, file and text that is no URL give the opaque origin "null".
  EXPECT_EQ(url::parse("blob:https://a.example:8080/uuid")->origin(), "https://a.example:8080");
  EXPECT_EQ(url::parse("blob:ftp://a.example/uuid")->origin(), "null");
  EXPECT_EQ(url::parse("blob:file:///uuid")->origin(), "null");
  EXPECT_EQ(url::parse("blob:nonsense")->origin(), "null");
}

TEST(Host, Ipv4NumberForms) {
  struct Case {
    const char* input;
    const char* hostname;  // nullptr: failure
  };
  // The last number fills all the bytes that remain, so 127.1 is 127 * 2^24 + 1, the same address
  // as 2130706433. A name whose last part is a number must be a whole IPv4 address: foo.09 fails,
  // while foo.0xg ends in no number and stays a domain.
  const Case cases[] = {
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://2130706433/", "127.0.0.1"},
      {"http://127.1/", "127.0.0.1"},
      {"http://127.0.1/", "127.0.0.1"},
      {"http://0x/", "0.0.0.0"},
      {"http://1.2.3.4./", "1.2.3.4"},
      {"http://4294967295/", "255.255.255.255"},
      {"http://4294967296/", nullptr},
      {"http://1.2.3.256/", nullptr},
      {"http://256.1.1.1/", nullptr},
      {"http://1.2.3.4.5/", nullptr},
      {"http://09/", nullptr},
      {"http://0x1g/", "0x1g"},
      {"http://99999999999999999999/", nullptr},
      {"http://1.0x/", "1.0.0.0"},
      {"http://foo.09/", nullptr},
      {"http://foo.0x/", nullptr},
      {"http://foo.0xg/", "foo.0xg"},
      {"http://1..2/", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = url::parse(c.input);
    if (c.hostname == nullptr) {
      EXPECT_FALSE(parsed) << c.input;
    } else {
      ASSERT_TRUE(parsed) << c.input;
      EXPECT_EQ(parsed->hostname(), c.hostname) << c.input;
    }
  }
}

TEST(Host, Ipv6Compression) {
  using url::detail::serialize_ipv6;
  EXPECT_EQ(serialize_ipv6({0, 0, 0, 0, 0, 0, 0, 0}), "[::]");
  EXPECT_EQ(serialize_ipv6({0, 0, 0, 0, 0, 0, 0, 1}), "[::1]");
  EXPECT_EQ(serialize_ipv6({1, 0, 0, 0, 0, 0, 0, 0}), "[1::]");
  // The zero runs are piece 1 alone, pieces 3-4 and pieces 6-7; the two long ones tie and the
  // earlier is compressed.
  EXPECT_EQ(serialize_ipv6({1, 0, 1, 0, 0, 1, 0, 0}), "[1:0:1::1:0:0]");     // first longest run
  EXPECT_EQ(serialize_ipv6({1, 0, 1, 1, 1, 1, 1, 1}), "[1:0:1:1:1:1:1:1]");  // no run of one
  EXPECT_EQ(serialize_ipv6({0x2001, 0xdb8, 0, 0, 0, 0xff00, 0x42, 0x8329}),
            "[2001:db8::ff00:42:8329]");
  // A dotted tail fills the last two pieces: 192.168 becomes c0a8 and 0.1 becomes 1. It needs
  // exactly four numbers, so the next line fails.
  EXPECT_EQ(url::parse("http://[::ffff:192.168.0.1]/")->hostname(), "[::ffff:c0a8:1]");
  EXPECT_FALSE(url::parse("http://[::1.2.3]/"));
  EXPECT_FALSE(url::parse("http://[1:2:3:4:5:6:7:8:9]/"));
  EXPECT_FALSE(url::parse("http://[1::2::3]/"));
}

TEST(Host, ForbiddenCodePoints) {
  // "foo" is not a special scheme, so these hosts go through the opaque-host rules. Delimiters
  // such as "/" are not listed because they would end the host instead of reaching its parser.
  for (const char* c : {" ", "<", ">", "[", "\\", "]", "^", "|"}) {
    EXPECT_FALSE(url::parse(std::string("foo://a") + c + "b/")) << c;
  }
  // Only domains forbid "%", C0 controls and DEL; opaque hosts keep them percent-encoded.
  EXPECT_EQ(url::parse("foo://a%b/")->hostname(), "a%b");
  // The literal is split because "\x7Fb" would be read as one hex escape.
  EXPECT_EQ(url::parse("foo://a\x7F"
                       "b/")
                ->hostname(),
            "a%7Fb");
  // "%25" decodes to "%", which a domain may not hold.
  EXPECT_FALSE(url::parse("http://a%25b/"));
  EXPECT_FALSE(
      url::parse("http://a\x7F"
                 "b/"));
}

TEST(Host, DomainsAreLowerCasedAndMapped) {
  EXPECT_EQ(url::parse("http://ExAmPlE.CoM/")->hostname(), "example.com");
  // Percent-decoding comes before lower-casing: "%45" is "E", which then becomes "e".
  EXPECT_EQ(url::parse("http://%45xample.com/")->hostname(), "example.com");
  EXPECT_EQ(url::parse("http://B\xC3\xBC"
                       "cher.de/")
                ->hostname(),
            "xn--bcher-kva.de");
  EXPECT_EQ(url::parse("http://\xEF\xBC\xA1.com/")->hostname(), "a.com");  // fullwidth A
  EXPECT_FALSE(url::parse("http://%ff.com/"));                             // decodes to U+FFFD
}

}  // namespace
