// The sign-in HTTP client against a real HTTPS server on 127.0.0.1.
#include "shared-signin/src/net.h"

#include "tests/support/dropping_tls_server.h"
#include "tests/support/https_test_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ostel::signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::HttpsTestServer;
using testing::Plan;

// The ticket has 16 characters. One of 15 is rejected further down, so shortening this would break
// the tests that expect success.
const char* const ticket_reply = R"({"ticket":"0123456789abcdef"})";

// Each test gets a fresh server, so its plans and received requests start empty.
class SigninNet : public ::testing::Test {
 protected:
  SigninHttpClient client() {
    // Gives the client the test certificate to trust. TEST_FIXTURES is a string literal that joins
    // with the file name at compile time.
    return make_signin_http_client({server.origin(), TEST_FIXTURES "/test-cert.pem"});
  }
  HttpsTestServer server;
};

std::string header(const testing::Received& r, const std::string& name) {
  const auto it = r.headers.find(name);
  // A missing header gives this marker, so the comparison fails with a readable value.
  return it == r.headers.end() ? "<none>" : it->second;
}

std::vector<std::string> header_names(const testing::Received& r) {
  std::vector<std::string> names;
  for (const auto& [name, value] : r.headers) names.push_back(name);
  return names;
}

TEST_F(SigninNet, SendsTheFourRequestsWithExactBodiesAndHeaders) {
  // Replies are planned per path and must be in place before the client asks.
  server.plan("/api/auth/refresh", {200, R"({"token":"access-1","refreshToken":"rt-2"})"});
  server.plan("/api/sso/ticket", {200, ticket_reply});
  server.plan("/api/sso/client-session",
              {200, R"({"user":{"id":"user_7","name":"x"},"token":"tk","refreshToken":"rt"})"});
  // Logout reports no result, so a reply that is not JSON must do no harm.
  server.plan("/api/auth/logout", {200, "not even json"});
  auto c = client();
  // The plain default client is what a failed setup falls back to; stopping here shows that cause
  // directly.
  ASSERT_FALSE(c.is_plain_default());

  // The quotes must arrive escaped in the JSON body and the slash unescaped, as the body check
  // below spells out.
  auto refreshed = refresh_session(c, "rt-1/\"x\"");
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed.value().token, "access-1");
  EXPECT_EQ(refreshed.value().refresh_token, "rt-2");
  // A tab is allowed inside a header value and must arrive as it is; line breaks and DEL are
  // refused in a later test.
  auto ticket = mint_ticket(c, "access\ttoken");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket.value(), "0123456789abcdef");
  auto session = exchange_ticket(c, "0123456789abcdef");
  ASSERT_TRUE(session);
  EXPECT_EQ(session.value().user_id, "user_7");
  EXPECT_EQ(session.value().token, "tk");
  EXPECT_EQ(session.value().refresh_token, "rt");
  send_logout_request(c, "rt-9");

  const auto seen = server.received();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].path, "/api/auth/refresh");
  EXPECT_EQ(seen[0].body, R"({"refreshToken":"rt-1/\"x\""})");
  EXPECT_EQ(seen[1].path, "/api/sso/ticket");
  EXPECT_EQ(seen[1].body, R"({"panel":"zuvi-desktop"})");
  EXPECT_EQ(header(seen[1], "Authorization"), "Bearer access\ttoken");
  EXPECT_EQ(seen[2].path, "/api/sso/client-session");
  EXPECT_EQ(seen[2].body, R"({"ticket":"0123456789abcdef"})");
  EXPECT_EQ(seen[3].path, "/api/auth/logout");
  EXPECT_EQ(seen[3].body, R"({"everywhere":true,"refreshToken":"rt-9"})");
  for (size_t i = 0; i < seen.size(); ++i) {
    const auto& r = seen[i];
    EXPECT_EQ(header(r, "User-Agent"), "OstelDesktop-Signin/0.1.0");
    EXPECT_EQ(header(r, "Accept"), "*/*");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "Content-Length"), std::to_string(r.body.size()));
    // This is the full list, so a header that the HTTP library adds by itself would fail the test
    // too.
    std::vector<std::string> expected = {"Accept", "Content-Length", "Content-Type", "Host",
                                         "User-Agent"};
    // Only the ticket request, at index 1, carries the bearer token; Authorization on another
    // request would be an unexpected name.
    if (i == 1) expected.insert(expected.begin(), "Authorization");
    auto names = header_names(r);
    // Both lists are sorted because the order of headers does not matter here.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << r.path;
  }
}

TEST_F(SigninNet, StatusClassesOfTheReply) {
  // No value means success. The 2xx codes succeed, 401 and 403 mean the credentials were refused,
  // and the other codes listed count as unavailable, even with a valid ticket in the body.
  const std::pair<int, std::optional<NetFailure>> cases[] = {
      {200, std::nullopt},
      {299, std::nullopt},
      {401, NetFailure::refused},
      {403, NetFailure::refused},
      {300, NetFailure::unavailable},
      {304, NetFailure::unavailable},
      {400, NetFailure::unavailable},
      {404, NetFailure::unavailable},
      {500, NetFailure::unavailable},
  };
  auto c = client();
  for (const auto& [status, expected] : cases) {
    // A 304 reply has no body in HTTP, so none is planned for it.
    server.plan("/api/sso/ticket", {status, status == 304 ? "" : ticket_reply});
    auto ticket = mint_ticket(c, "token");
    ASSERT_EQ(ticket.ok(), !expected.has_value()) << status;
    if (expected) {
      EXPECT_EQ(ticket.error(), *expected) << status;
    } else {
      EXPECT_EQ(ticket.value(), "0123456789abcdef");
    }
  }
  // 204 belongs to the success class, so the status passes; the empty body then fails as JSON,
  // which makes this bad_reply and not unavailable.
  server.plan("/api/sso/ticket", {204, ""});
  auto empty = mint_ticket(c, "token");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), NetFailure::bad_reply);
}

TEST_F(SigninNet, BodiesThatAreNotOneJsonTextOrLackMembersAreBadReplies) {
  // The flag says whether the body is accepted. JSON allows white space after the value, so the
  // first passes, while other trailing bytes fail. The 17-digit ticket is long enough but is a
  // number, not a string. Bodies with a zero byte are built with an explicit length, since a plain
  // C string would end at that byte: "\0junk" counts 5.
  const std::pair<std::string, bool> cases[] = {
      {std::string(ticket_reply) + " \r\n\t", true},
      {std::string(ticket_reply) + " x", false},
      {std::string(ticket_reply) + "{}", false},
      {R"({"ticket":"0123456789abcde"})", false},
      {R"({"ticket":12345678901234567})", false},
      {"null", false},
      {"[]", false},
      {"{\"ticket\":", false},
      {"<html>", false},
      {std::string(ticket_reply) + std::string("\0junk", 5), false},
      {std::string(ticket_reply) + std::string("\0", 1), false},
  };
  auto c = client();
  for (const auto& [body, accepted] : cases) {
    server.plan("/api/sso/ticket", {200, body});
    auto ticket = mint_ticket(c, "token");
    ASSERT_EQ(ticket.ok(), accepted) << body;
    if (!accepted) {
      EXPECT_EQ(ticket.error(), NetFailure::bad_reply) << body;
    }
  }
}

TEST_F(SigninNet, BodiesBeyondSixtyFourKibibytesAreBadRepliesAndNotReadOn) {
  auto c = client();
  // The last value sets the body size. Exactly 65536 bytes are still accepted, and the next plan,
  // one byte more, is refused.
  server.plan("/api/sso/ticket", {200, ticket_reply, Plan::Stall::none, 64 * 1024});
  auto at_cap = mint_ticket(c, "token");
  ASSERT_TRUE(at_cap);
  EXPECT_EQ(at_cap.value(), "0123456789abcdef");

  server.plan("/api/sso/ticket", {200, ticket_reply, Plan::Stall::none, 64 * 1024 + 1});
  auto over = mint_ticket(c, "token");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), NetFailure::bad_reply);

  // The counter runs on across requests, so only the difference belongs to the huge reply.
  const size_t sent_before = server.body_bytes_sent();
  server.plan("/api/sso/ticket", {200, ticket_reply, Plan::Stall::none, size_t{512} << 20});
  const auto start = Clock::now();
  auto huge = mint_ticket(c, "token");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), NetFailure::bad_reply);
  // Well below the 8 s deadline, so the refusal comes from the size and not from a timeout.
  EXPECT_LT(Clock::now() - start, 2s);
  // What the server got rid of before the client hung up: the cap plus what the sockets
  // hold, nowhere near the 512 MiB offered.
  EXPECT_LT(server.body_bytes_sent() - sent_before, size_t{16} << 20);
}

TEST(SigninNetConnections, ADroppedRequestIsNotSentAgain) {
  // The ticket is answered and the connection kept open; the exchange that the same client
  // sends next is read and dropped unanswered. libcurl would resend it on a fresh
  // connection had it reused the first one.
  testing::DroppingTlsServer server(2, ticket_reply);
  auto c = make_signin_http_client({server.origin(), TEST_FIXTURES "/test-cert.pem"});
  auto ticket = mint_ticket(c, "token");
  ASSERT_TRUE(ticket);
  auto session = exchange_ticket(c, ticket.value());
  ASSERT_FALSE(session);
  // A dropped exchange is reported as unavailable, and the caller decides what to do next.
  EXPECT_EQ(session.error(), NetFailure::unavailable);
  // The exchange path appears once; a resend would add a third entry.
  EXPECT_EQ(server.request_paths(),
            (std::vector<std::string>{"/api/sso/ticket", "/api/sso/client-session"}));
  EXPECT_EQ(server.connections(), 2);  // one connection per request
}

TEST_F(SigninNet, StallsPastTheirDeadlines) {
  // No head within 8 s: unavailable; a head at once and then no body for 8 s: bad_reply.
  struct Case {
    Plan::Stall stall;
    NetFailure failure;
  };
  for (const Case& c : {Case{Plan::Stall::head, NetFailure::unavailable},
                        Case{Plan::Stall::body, NetFailure::bad_reply}}) {
    server.plan("/api/sso/ticket", {200, ticket_reply, c.stall});
    // A new client for each case, so nothing carries over from the request that stalled before.
    auto client_under_test = client();
    const auto start = Clock::now();
    auto ticket = mint_ticket(client_under_test, "token");
    const auto took = Clock::now() - start;
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), c.failure);
    // The lower bound shows that the client really waited for its deadline and did not fail early
    // for another reason; the upper one allows a second of slack.
    EXPECT_GE(took, 8s);
    EXPECT_LT(took, 9s);
  }
}

TEST_F(SigninNet, TokenThatCannotBeAHeaderValueSendsNothing) {
  auto c = client();
  // The hex escape in the last token ends before the "t", which is no hex digit, so it is the
  // single byte DEL.
  for (const char* token : {"bad\ntoken", "bad\rtoken", "bad\x7ftoken"}) {
    auto ticket = mint_ticket(c, token);
    ASSERT_FALSE(ticket);
    // The caller sees the same failure as for a network error, although the request never left.
    EXPECT_EQ(ticket.error(), NetFailure::unavailable);
  }
  EXPECT_TRUE(server.received().empty());
}

TEST_F(SigninNet, ServerWithAnUntrustedCertificateIsUnavailable) {
  // A good reply is planned, so a request that got through would succeed and fail the test.
  server.plan("/api/sso/ticket", {200, ticket_reply});
  // This client is not given the test certificate, so the TLS handshake fails before a request is
  // sent, and the server has none to record.
  auto untrusting = make_signin_http_client({server.origin(), ""});
  auto ticket = mint_ticket(untrusting, "token");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetFailure::unavailable);
  EXPECT_TRUE(server.received().empty());
}

TEST(SigninNetUnreachable, NothingListeningIsUnavailableAndLogoutReturns) {
  // A port that was just free: nothing listens there.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the kernel choose a free one at bind; getsockname then tells
  // which. The socket never listens and is closed before the client connects.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  auto c =
      make_signin_http_client({"https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), ""});
  const auto start = Clock::now();
  auto refreshed = refresh_session(c, "token");
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), NetFailure::unavailable);
  // Logout has no result to check, so what counts is that it returns.
  send_logout_request(c, "token");
  // Covers both calls together: a refused connection fails at once and does not use up the 8 s
  // reply deadline.
  EXPECT_LT(Clock::now() - start, 8s);
}

TEST(SigninNetBuild, MissingTrustFileFallsBackToThePlainDefaultClient) {
  // No request is made in this test; only the settings of the two clients are compared. A trust
  // file that cannot be read still yields a client, but the plain one, with a reply timeout of 30
  // s instead of 8 s.
  auto c = make_signin_http_client({"https://127.0.0.1:1", "/nonexistent/cert.pem"});
  EXPECT_TRUE(c.is_plain_default());
  EXPECT_EQ(c.reply_timeout(), 30s);
  auto configured = make_signin_http_client({"https://127.0.0.1:1", ""});
  EXPECT_FALSE(configured.is_plain_default());
  EXPECT_EQ(configured.reply_timeout(), 8s);
}

}  // namespace
}  // namespace ostel::signin
